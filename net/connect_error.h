// Why a connect failed, in words, from the socket layer's last error.
#pragma once

// The reason for the error number a failed connect left (WSAGetLastError), as a sentence;
// null for a number with no wording of its own.
const char* ConnectErrorText(int error);
