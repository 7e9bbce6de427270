#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quilltag {

// A program started by the door or the tool (the hook), its standard input a pipe from us, its
// output and errors going nowhere. It and everything it starts belong to one group (a process
// group on Linux, a job object on Windows) that EndAll ends at once.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Ends the whole group if it still runs.
  ~ChildProcess();

  // Starts the program (found on PATH when the name holds no folder) with the arguments that
  // follow it. False when it could not be started; the reason is in reason.
  bool Start(const std::vector<std::string>& command, std::string& reason);
  // Writes all of bytes to the program's standard input. False when the program no longer reads
  // it (it ended, or closed it).
  bool WriteInput(std::string_view bytes);
  // Closes the program's standard input: the program sees its end.
  void CloseInput();
  // Waits at most maxSeconds for the program to end; true once it has.
  bool WaitForEnd(double maxSeconds);
  // Ends the program and everything it started, and waits for the program itself to be gone.
  void EndAll();

  bool Running() const { return started_ && !ended_; }
  // How the program ended: its exit status, or killed (by EndAll or a signal).
  bool Ended() const { return ended_; }
  bool Killed() const { return killed_; }
  int ExitStatus() const { return exitStatus_; }

 private:
  bool started_ = false;
  bool ended_ = false;
  bool killed_ = false;
  int exitStatus_ = -1;
  // The program (a process id on Linux, a process HANDLE on Windows), its group (the job object
  // on Windows; the process group is the program's id on Linux) and our end of its input.
  intptr_t process_ = -1;
  intptr_t group_ = -1;
  intptr_t input_ = -1;
};

}  // namespace quilltag
