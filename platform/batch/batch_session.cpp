/*
 * Runs the host without screen or keyboard on the system clock. A signal handler only sets a flag;
 * the frontend sees it when pumped or waiting and delivers one ESC to the host. The session
 * installs the handler when built and restores the default action when destroyed.
 */
#include "platform/batch/batch_session.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>

#include "platform/keyboard_buffer.h"

namespace kelmo {
namespace {

// The one flag a signal handler may write; the session that installed the handler reads it.
volatile sig_atomic_t g_interrupted = 0;

void NoteInterrupt(int) { g_interrupted = 1; }

void SetInterruptAction(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

constexpr Keystroke kEscKey{0x1B, 0x01};

// Sleeps on the system clock; a signal cuts the sleep short.
void SleepUntil(const Clock& clock, Nanos deadline) {
    const Nanos left = deadline - clock.Now();
    if (left <= 0) return;
    // Splits the remainder into seconds and nanoseconds: 1500000000 becomes 1 and 500000000.
    const timespec pause{static_cast<time_t>(left / 1'000'000'000),
                         static_cast<long>(left % 1'000'000'000)};
    nanosleep(&pause, nullptr);
}

}  // namespace

void BatchFrontend::Pump(Host& host) {
    // The flag stays set after a signal, so the second test is what limits it to a single ESC.
    if (!Interrupted() || interrupt_delivered_) return;
    interrupt_delivered_ = true;
    host.DeliverKey(kEscKey);
}

void BatchFrontend::WaitUntil(Host& host, Nanos deadline) {
    Pump(host);
    // Sleeping here could last forever, as no user will press a key.
    if (deadline == kNever) return host.DeliverKey(kEscKey);
    while (!Interrupted() && host.Now() < deadline) sleep_until_(deadline);
    // A signal that cut the wait short becomes ESC before the caller goes on.
    Pump(host);
}

void StderrConsole::WriteLine(std::string_view line) {
    Write(line);
    Write("\n");
}

void StderrConsole::Write(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

bool StdoutIsTerminal() noexcept { return isatty(STDOUT_FILENO) == 1; }
bool StderrIsTerminal() noexcept { return isatty(STDERR_FILENO) == 1; }

BatchSession::BatchSession()
    : frontend_([this](Nanos deadline) { SleepUntil(clock_, deadline); }, g_interrupted),
      host_(clock_, frontend_, console_, Disk()) {
    // Cleared before the handler is installed, so a flag left by an earlier session is dropped but
    // a signal caught by this one is kept.
    g_interrupted = 0;
    SetInterruptAction(NoteInterrupt);
}

BatchSession::~BatchSession() { SetInterruptAction(SIG_DFL); }

}  // namespace kelmo
