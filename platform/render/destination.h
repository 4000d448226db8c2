// Where a render's bytes go (destination.cpp): a file replaced whole, or a stream written in
// place, and what a signal that ends the render leaves of it.
#pragma once

#include "sink.h"

#include <string>
#include <vector>

#include <signal.h>

namespace render {

// The bytes of the encoders, written with write(2) through a buffer. A short write is carried
// on, so a full disk is told by the write that finds no room, with the system's reason; after
// the first failure the rest is taken without writing, so that the encoder (whose library
// prints its own error) finishes quietly and the one line about the failure is ours.
class FdSink final : public Sink {
public:
    FdSink() = default;
    void Attach(int fd);
    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }
    // Writes out what is buffered; false (with the reason in Error) when that failed.
    bool Drain();
    void Write(const uint8_t* data, size_t size) override;

private:
    int fd_ = -1;
    std::vector<char> buffer_;
    std::string error_;
};

// The destination of one render. A regular file, or a name not yet taken, is written into a
// new file beside it, unnamed where the file system allows it (O_TMPFILE) and /proc can link it
// in, else named NAME.XXXXXX, and renamed over the name at Commit only; anything else (a device,
// a FIFO, the standard output) is written into as it is. A link that another user could have
// planted on the way is never followed: Open refuses it.
class Destination {
public:
    Destination() = default;
    Destination(const Destination&) = delete;
    Destination& operator=(const Destination&) = delete;
    ~Destination();

    // False with the one line's text (without "cosmoria: ") when it cannot be written.
    bool Open(const std::string& path, std::string& error);
    const std::string& Name() const { return name_; }
    FdSink* Out() { return &sink_; }
    // The written bytes put in place: flushed, synced and renamed over the name; false with
    // the system's reason when any of it failed, and then nothing is left of the new file.
    bool Commit(std::string& reason);
    // Nothing of the new file is left; an old file by the name stays as it was.
    void Cancel();

private:
    std::string name_;         // as messages name it
    int folder_ = -1;          // the folder of the name, as Open found it
    std::string base_;         // the name in it: replaced, or written into
    std::string temporary_;    // the named new file in it, while there is one
    int fd_ = -1;
    bool ownsFd_ = false;
    bool replaces_ = false;
    bool unnamed_ = false;     // an O_TMPFILE file, linked in only at Commit
    FdSink sink_;
};

// While one lives, SIGTERM, SIGINT and SIGHUP end the render as they ask (the signal's own
// default action, so the parent sees it) after removing the named new file, if there is one,
// and clearing the progress line, if one stands on the terminal. The old file is untouched. A
// signal that was ignored when the render started (nohup) stays ignored.
class EndOnSignal {
public:
    EndOnSignal();
    ~EndOnSignal();
    EndOnSignal(const EndOnSignal&) = delete;
    EndOnSignal& operator=(const EndOnSignal&) = delete;
    // What the handler must undo: the progress line standing on standard error, or not.
    static void ProgressShown(bool shown);

private:
    struct sigaction previous_[3];
};

}  // namespace render
