/*
 * Connects the process to its terminal: it turns close signals into a flag or an immediate end,
 * switches the input to unbuffered keys, and decodes the bytes read into 16-bit units. All state
 * is global to the process, so there is one console, one saved terminal mode and one decoder. The
 * signal handlers have two possible holders, the console and the process entry, and the previous
 * actions return only when neither holds them. Opening the console saves the mode that freeing it
 * restores, and decoding state survives between reads because a character may be split across
 * them.
 */
#include "foundation/os/console_terminal.h"

#include <csignal>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

namespace tarrowen::os {

namespace {

int input_fd = STDIN_FILENO;
int output_fd = STDOUT_FILENO;
termios saved_mode;
bool mode_saved = false;

const int close_signals[] = {SIGINT, SIGTERM, SIGHUP};
enum { CLOSE_SIGNAL_COUNT = 3, CLOSE_GRACE_SECONDS = 10 };
std::atomic<u8> *close_flag = nullptr;
// The request whose grace period is running, 0 for none. It is cleared with the timer, while the
// copy below survives for the exit status.
volatile sig_atomic_t close_signal = 0;
volatile sig_atomic_t first_close_signal = 0; // kept for the exit status
struct sigaction previous_close_actions[CLOSE_SIGNAL_COUNT];
struct sigaction previous_alarm_action;
bool handlers_installed = false;
bool held_by_process_entry = false;
// Starts false, so until the frame loop says otherwise a close signal ends the process at once.
std::atomic<bool> close_requests_deferred{false};

// Key input decoding, kept across reads.
enum EscapeState { TEXT, AFTER_ESCAPE, CONTROL_SEQUENCE, SS3_SEQUENCE };
EscapeState escape_state = TEXT;
u32 code_point = 0;
u32 continuation_left = 0;

const char *close_signal_name(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "A close signal";
    }
}

// Runs in a signal handler: plain writes, then the signal's default action.
[[noreturn]] void end_on_close_signal(int signal, const char *why) {
    const char *name = close_signal_name(signal);
    const ssize_t a = write(STDERR_FILENO, name, strlen(name));
    const ssize_t b = write(STDERR_FILENO, why, strlen(why));
    (void)a;
    (void)b;
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(signal, &dfl, nullptr);
    // A signal is blocked while its own handler runs, so without unblocking it the raise below
    // would only leave it pending.
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal);
    pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signal);
    _exit(128 + signal); // not reached: the default action ends the process
}

// Limited to atomic stores, signal-safe variables and `alarm`, because it may interrupt any code.
// Only the first request starts the timer: with signals at 0 and 6 seconds, the process still ends
// at 10, not 16.
void on_close_signal(int signal) {
    if (!close_requests_deferred.load())
        end_on_close_signal(signal, " received outside the frame loop: ending the process\n");
    if (close_flag) close_flag->store(1);
    if (!first_close_signal) first_close_signal = signal;
    if (!close_signal) {
        close_signal = signal;
        alarm(CLOSE_GRACE_SECONDS);
    }
}

// Ends by the signal that began the grace period, so the parent process sees that one and not
// SIGALRM. SIGTERM stands in when an alarm arrives with no request pending.
void on_grace_over(int) {
    end_on_close_signal(close_signal ? int(close_signal) : SIGTERM,
                        " received, and the frame loop did not end within 10 seconds: ending the process\n");
}

void install_handlers() {
    // A second installation would save these handlers as the previous ones, and the original
    // actions could no longer be restored.
    if (handlers_installed) return;
    handlers_installed = true;
    struct sigaction action = {};
    action.sa_handler = on_close_signal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < CLOSE_SIGNAL_COUNT; ++i)
        sigaction(close_signals[i], &action, &previous_close_actions[i]);
    action.sa_handler = on_grace_over;
    sigaction(SIGALRM, &action, &previous_alarm_action);
}

void remove_handlers() {
    if (!handlers_installed) return;
    handlers_installed = false;
    // Cancelled before SIGALRM gets its old action back; a timer left running would later trigger
    // that action, which by default ends the process.
    alarm(0);
    for (int i = 0; i < CLOSE_SIGNAL_COUNT; ++i)
        sigaction(close_signals[i], &previous_close_actions[i], nullptr);
    sigaction(SIGALRM, &previous_alarm_action, nullptr);
    close_signal = 0;
}

void write_all(const char *p, u64 size) {
    while (size) {
        // A write may take only part of the data, so the loop goes on with the rest.
        ssize_t n = write(output_fd, p, size);
        if (n <= 0) return; // console failures are not reported
        p += n;
        size -= u64(n);
    }
}

// Appends the units of one byte of key input; returns the new count.
u32 decode_byte(u8 b, bool last_of_read, u16 *out, u32 count) {
    switch (escape_state) {
    case AFTER_ESCAPE:
        // The byte after an escape is swallowed whatever it is, so Alt+x, sent as 27 and 'x',
        // yields nothing.
        escape_state = b == '[' ? CONTROL_SEQUENCE : b == 'O' ? SS3_SEQUENCE : TEXT;
        return count;
    case CONTROL_SEQUENCE:
        // Parameter bytes such as digits and ';' lie below 0x40 and keep the sequence open. The up
        // arrow, 27 '[' 'A', ends at 'A' (0x41) without adding a unit.
        if (b >= 0x40 && b <= 0x7E) escape_state = TEXT;
        return count;
    case SS3_SEQUENCE:
        escape_state = TEXT;
        return count;
    case TEXT:
        break;
    }
    if (continuation_left) {
        if ((b & 0xC0) == 0x80) {
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC, the euro
            // sign.
            code_point = code_point << 6 | (b & 0x3F);
            if (--continuation_left) return count;
            if (code_point >= 0x10000) {
                // Above 16 bits the character becomes a surrogate pair: 0x1F600 leaves 0xF600,
                // which gives 0xD83D and 0xDE00.
                code_point -= 0x10000;
                out[count++] = u16(0xD800 | (code_point >> 10));
                out[count++] = u16(0xDC00 | (code_point & 0x3FF));
            } else {
                out[count++] = u16(code_point);
            }
            return count;
        }
        continuation_left = 0; // a broken sequence is dropped
    }
    // Also reached by the byte that broke a sequence, which is then decoded as the start of
    // something new.
    if (b >= 0xF0) {
        code_point = b & 0x07;
        continuation_left = 3;
    } else if (b >= 0xE0) {
        code_point = b & 0x0F;
        continuation_left = 2;
    } else if (b >= 0xC0) {
        code_point = b & 0x1F;
        continuation_left = 1;
    } else if (b >= 0x80) {
        // a stray continuation byte
    } else if (b == 27 && !last_of_read) {
        escape_state = AFTER_ESCAPE; // a key's sequence follows; a lone escape stays 27
    } else if (b == '\r' || b == '\n') {
        out[count++] = 13;
    } else if (b == 0x7F) {
        out[count++] = 8;
    } else {
        out[count++] = b;
    }
    return count;
}

} // namespace

bool console_attach_parent() {
    return isatty(STDIN_FILENO) || isatty(STDOUT_FILENO);
}

void set_console_close_handler(std::atomic<u8> *close_requested) {
    // Stored before the handlers go in, so that a signal arriving right after finds the flag. The
    // flag must stay alive until `remove_console_close_handler`.
    close_flag = close_requested;
    install_handlers(); // the handlers found first stay the ones to restore
}

void remove_console_close_handler() {
    if (!close_flag) return;
    close_flag = nullptr;
    if (!held_by_process_entry) {
        remove_handlers();
        return;
    }
    // The process entry still needs the handlers, so only the pending request is dropped; a later
    // one can then start its own full grace period.
    alarm(0);
    close_signal = 0;
}

void install_close_request_handlers() {
    held_by_process_entry = true;
    install_handlers();
}

void remove_close_request_handlers() {
    held_by_process_entry = false;
    // With a console flag still set the handlers stay, and `remove_console_close_handler` takes
    // them out later.
    if (!close_flag) remove_handlers();
}

int close_signal_received() {
    return int(first_close_signal);
}

void set_close_requests_deferred(bool deferred) {
    close_requests_deferred.store(deferred);
}

bool console_open(const char *title) {
    if (!isatty(input_fd) || tcgetattr(input_fd, &saved_mode) != 0) return false;
    mode_saved = true;
    termios raw = saved_mode;
    // Keys one by one without echo (the command window echoes them itself); reads return at
    // once. Interrupt keys still raise close requests.
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(input_fd, TCSANOW, &raw);
    escape_state = TEXT;
    continuation_left = 0;
    // Checked apart from the input, so that redirected output does not receive the title's escape
    // sequence.
    if (isatty(output_fd)) {
        write_all("\033]0;", 4);
        write_all(title, strlen(title));
        write_all("\a", 1);
    }
    return true;
}

void console_free() {
    if (mode_saved) tcsetattr(input_fd, TCSANOW, &saved_mode);
    mode_saved = false;
}

u32 console_read_keys(u16 *out, u32 max) {
    u32 count = 0;
    // Each byte makes at most two units.
    while (count + 2 <= max) {
        // Whatever the input is (a terminal in any mode, a pipe), never wait for it.
        pollfd p = {input_fd, POLLIN, 0};
        if (poll(&p, 1, 0) != 1 || !(p.revents & POLLIN)) break;
        u8 bytes[64];
        // One byte can complete a character begun in an earlier read and yield two units, so space
        // is halved: with max 10 and count 3, at most 3 bytes are read, making no more than 6
        // units.
        u32 room = (max - count) / 2;
        ssize_t n = read(input_fd, bytes, room < sizeof bytes ? room : sizeof bytes);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i)
            count = decode_byte(bytes[i], i + 1 == n, out, count);
    }
    return count;
}

void console_write(const char *utf8, u64 size) {
    write_all(utf8, size);
}

bool console_erase_back() {
    if (!isatty(output_fd)) return false;
    write_all("\b \b", 3);
    return true;
}

// Switch files only while the console is closed: `console_free` applies the saved mode to
// whichever input is set at that moment.
void console_set_files(int input, int output) {
    input_fd = input < 0 ? STDIN_FILENO : input;
    output_fd = output < 0 ? STDOUT_FILENO : output;
}

} // namespace tarrowen::os
