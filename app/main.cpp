#include <cstdio>

#include "platform/failure.h"
#include "platform/keyboard.h"
#include "platform/serial_kit.h"

int main() {
  return 0;
}
