// Host errno values as the platform's socket error numbers.
#pragma once

namespace platform::net {

int SocketErrorFromErrno(int error);
// Sets the thread's last error to `error` and returns -1, the failure result of the calls.
int FailWith(int error);
// FailWith(SocketErrorFromErrno(errno)).
int FailWithErrno();

}  // namespace platform::net
