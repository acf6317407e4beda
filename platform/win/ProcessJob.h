// A job object that holds a child program and everything it starts: ending the job ends them all,
// and so does closing it (a process of ours that dies takes its helpers with it). The job reports
// to a completion port of its own, so that the end of its last process is an event to wait for.
#pragma once

#include "platform/win/UniqueHandle.h"

#include <windows.h>

#include <optional>

namespace platform::win {

class ProcessJob {
public:
    // nullopt and *error when the system refuses one.
    static std::optional<ProcessJob> Create(DWORD* error) {
        ProcessJob job;
        job.job_.reset(::CreateJobObjectW(nullptr, nullptr));
        if (job.job_) job.port_.reset(::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
        if (!job.job_ || !job.port_) {
            *error = ::GetLastError();
            return std::nullopt;
        }
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        JOBOBJECT_ASSOCIATE_COMPLETION_PORT port{};
        port.CompletionKey = job.job_.get();
        port.CompletionPort = job.port_.get();
        if (!::SetInformationJobObject(job.job_.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
            !::SetInformationJobObject(job.job_.get(), JobObjectAssociateCompletionPortInformation, &port,
                                       sizeof port)) {
            *error = ::GetLastError();
            return std::nullopt;
        }
        return job;
    }

    // process must not have run yet (started suspended), so that whatever it starts is in the job.
    bool Assign(HANDLE process) { return ::AssignProcessToJobObject(job_.get(), process) != FALSE; }

    // Ends every process in the job and waits, at most timeoutMs, until none is left; false when
    // one was still there at the end of the wait.
    bool EndAll(DWORD timeoutMs) {
        ::TerminateJobObject(job_.get(), 1);
        const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
        for (;;) {
            const ULONGLONG now = ::GetTickCount64();
            if (now >= deadline) return false;
            DWORD message = 0;
            ULONG_PTR key = 0;
            LPOVERLAPPED detail = nullptr;
            if (!::GetQueuedCompletionStatus(port_.get(), &message, &key, &detail,
                                             static_cast<DWORD>(deadline - now))) {
                return false;
            }
            if (key == reinterpret_cast<ULONG_PTR>(job_.get()) && message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO) {
                return true;
            }
        }
    }

private:
    ProcessJob() = default;

    UniqueKernelHandle job_;
    UniqueKernelHandle port_;
};

}  // namespace platform::win
