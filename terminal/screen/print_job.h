// Local print: between ESC [ 5 i and ESC [ 4 i (printer-controller mode) the received bytes are
// meant for a local printer and never reach the screen. The job swallows them, offers the job
// to a print target through terminal-window requests and, when no target took it, tells the
// user that local printing is not supported once the end sequence arrives.
#pragma once

#include <cstdint>

#include "common/strings.h"
#include "platform/kernel.h"

class IDvScreenData_TextTerm;

// The end of printer-controller mode: ESC [ 4 i.
constexpr char PRINT_END_SEQUENCE[] = "\033[4i";
constexpr int32_t PRINT_END_SEQUENCE_LENGTH = 4;

class IDvPrintJob {
  public:
    IDvPrintJob(HWND window, int32_t codePage);
    ~IDvPrintJob();
    IDvPrintJob(const IDvPrintJob&) = delete;
    IDvPrintJob& operator=(const IDvPrintJob&) = delete;

    // Offers the job to the window (TERMREQ_PRINT_START) and runs the print thread, which
    // announces it (TERMREQ_PRINT_RUN); returns whether a target took the job.
    bool Run();
    // Scans the bytes for the end sequence, kept across calls; returns the bytes taken (up to
    // and including the end sequence, else all) and sets `ended` when it was seen.
    int32_t Consume(const char* bytes, int32_t n);

    HWND window;
    void* target = nullptr;  // no receiver of the start request fills it in this program
    IDvWideString name;
    HANDLE thread = nullptr;
    HANDLE waitEvent = nullptr;
    int32_t total = 0;
    int32_t codePage;
    int32_t matched = 0;
    uint8_t ended = 0;

  private:
    static DWORD PrintThread(LPVOID parameter);
    void ReportNotSupported();
    HANDLE startEvent_ = nullptr;
};

// ESC [ 5 i: starts a job on the screen (nothing when memory is short or one runs already).
void StartPrintJob(IDvScreenData_TextTerm* screen);
// Gives received bytes to the screen's running job and ends the job at its end sequence;
// returns the bytes the job took.
int32_t ConsumePrintData(IDvScreenData_TextTerm* screen, const char* bytes, int32_t n);
// Ends and frees the screen's job, if any.
void EndPrintJob(IDvScreenData_TextTerm* screen);
