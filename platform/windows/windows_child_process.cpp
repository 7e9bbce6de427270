/*
 * Runs a program with its standard input fed through a pipe from this process, its output and
 * errors sent to NUL, and everything it starts held in a job object. Start creates the process
 * suspended, puts it into the job and only then lets it run, so that nothing it spawns escapes the
 * job. WaitForEnd and EndAll record how the process ended. EndAll ends the whole job, or the
 * single process when there is no job.
 */
#include <windows.h>

#include <cmath>

#include "platform/child_process.h"
#include "platform/windows/command_line.h"
#include "platform/windows/wide_text.h"

namespace quilltag {
namespace {

HANDLE Handle(intptr_t native) {
  return reinterpret_cast<HANDLE>(native);
}

intptr_t Native(HANDLE handle) {
  return reinterpret_cast<intptr_t>(handle);
}

// The exit code TerminateJobObject gives every process it ends.
constexpr UINT kEndedCode = 0xC000013AU;

}  // namespace

ChildProcess::~ChildProcess() {
  if (Running()) EndAll();
  CloseInput();
  if (process_ != -1) CloseHandle(Handle(process_));
  // Closing the job ends whatever is left in it.
  if (group_ != -1) CloseHandle(Handle(group_));
}

bool ChildProcess::Start(const std::vector<std::string>& command, std::string& reason) {
  if (command.empty()) {
    reason = "no program named";
    return false;
  }
  // The pipe and NUL are made inheritable so that CreateProcessW, with inheritance on, passes them
  // to the program.
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0)) {
    reason = "cannot make a pipe: " + SystemMessage(GetLastError());
    return false;
  }
  // Only the program's end is inherited.
  SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
  HANDLE nowhere = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               &inherited, OPEN_EXISTING, 0, nullptr);

  // Everything the program starts stays in its job; the job ends them all, also when this
  // process ends without a word (the job's last handle closes).
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job != nullptr) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  }

  std::vector<std::wstring> words;
  for (const std::string& word : command) words.push_back(WideText(word));
  std::wstring line = CommandLineOf(words);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = readEnd;
  startup.hStdOutput = nowhere;
  startup.hStdError = nowhere;
  PROCESS_INFORMATION started{};
  BOOL made =
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                     CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &startup, &started);
  DWORD error = GetLastError();
  // The program now holds its own copy of the read end; once CloseInput also closes the write end,
  // the program sees the end of its input.
  CloseHandle(readEnd);
  if (nowhere != INVALID_HANDLE_VALUE) CloseHandle(nowhere);
  if (!made) {
    CloseHandle(writeEnd);
    if (job != nullptr) CloseHandle(job);
    reason = "cannot start " + command[0] + ": " + SystemMessage(error);
    return false;
  }
  // When the process cannot join the job, the job is dropped, and EndAll then ends the process
  // alone with TerminateProcess.
  if (job != nullptr && !AssignProcessToJobObject(job, started.hProcess)) {
    CloseHandle(job);
    job = nullptr;
  }
  ResumeThread(started.hThread);
  CloseHandle(started.hThread);
  process_ = Native(started.hProcess);
  group_ = job != nullptr ? Native(job) : -1;
  input_ = Native(writeEnd);
  started_ = true;
  return true;
}

bool ChildProcess::WriteInput(std::string_view bytes) {
  if (input_ == -1) return false;
  while (!bytes.empty()) {
    DWORD put = 0;
    // Writes go in pieces of at most 64 KiB and continue after partial writes until every byte is
    // out; a write that puts nothing counts as a failure.
    DWORD want = bytes.size() > 0x10000 ? 0x10000 : static_cast<DWORD>(bytes.size());
    if (!WriteFile(Handle(input_), bytes.data(), want, &put, nullptr) || put == 0) return false;
    bytes.remove_prefix(put);
  }
  return true;
}

void ChildProcess::CloseInput() {
  if (input_ != -1) CloseHandle(Handle(input_));
  input_ = -1;
}

bool ChildProcess::WaitForEnd(double maxSeconds) {
  if (!started_ || ended_) return ended_;
  double milliseconds = std::ceil(std::max(maxSeconds, 0.0) * 1000);
  // A negative wait counts as zero, and a very long one is capped below INFINITE so that the wait
  // still ends.
  DWORD wait = milliseconds >= 4e9 ? INFINITE - 1 : static_cast<DWORD>(milliseconds);
  if (WaitForSingleObject(Handle(process_), wait) != WAIT_OBJECT_0) return false;
  DWORD code = 0;
  GetExitCodeProcess(Handle(process_), &code);
  ended_ = true;
  // A process ended through the job or through TerminateProcess exits with kEndedCode and is
  // reported as killed, with status -1.
  killed_ = code == kEndedCode;
  exitStatus_ = killed_ ? -1 : static_cast<int>(code);
  return true;
}

void ChildProcess::EndAll() {
  if (!started_ || ended_) return;
  if (group_ == -1 || !TerminateJobObject(Handle(group_), kEndedCode)) {
    TerminateProcess(Handle(process_), kEndedCode);
  }
  // Waits until the process has actually gone before it is marked as ended.
  WaitForSingleObject(Handle(process_), INFINITE);
  ended_ = true;
  killed_ = true;
  exitStatus_ = -1;
}

}  // namespace quilltag
