// A small program the child-process tests start:
//   child_helper exit N          ends with status N at once
//   child_helper copy FILE WORD...
//                                writes each WORD on a line of its own to FILE, then its standard
//                                input, then ends with status 0
//   child_helper hold            reads its standard input until its end, then ends with 7
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "exit") == 0) return std::atoi(argv[2]);
  if (argc >= 3 && std::strcmp(argv[1], "copy") == 0) {
    std::string content;
    for (int word = 3; word < argc; ++word) content += std::string(argv[word]) + "\n";
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) content.append(buffer, got);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) return 2;
    std::fwrite(content.data(), 1, content.size(), out);
    return std::fclose(out) == 0 ? 0 : 3;
  }
  if (argc == 2 && std::strcmp(argv[1], "hold") == 0) {
    char buffer[256];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    return 7;
  }
  return 100;
}
