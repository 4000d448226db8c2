// The Qt output's backend (qt_backend.h).
//   TimerSet: one QTimer per (window, id); a new period restarts it. A new timer fires first
//     as soon as the loop runs (the first frame waits for no period), then every period from
//     there. Qt fires a timer that fell
//     behind once, not once per missed period, so timer messages never pile up. Each expiry
//     is delivered by DeliverTimer (display.h: HostSendMessage, which holds WM_TIMER back until
//     creation has succeeded and once closing has begun; then the output shows what changed).
//   SetSeen: while the output says its window cannot be seen, every timer is stopped (no tick,
//     no wakeup); once it can, each starts again, its first expiry a period later.
//   ShowMessageBox: a real modal box with no owner, the caption given and one OK button; its
//     own loop may run timers, and HostSendMessage keeps their messages from the program.
//   CloseRequested: the teardown is queued (never run inside the input event that asked for
//     it): WM_DESTROY through HostDestroySaverWindow, the native window taken down, the loop
//     told to end with 0.
#include "qt_backend.h"

#include "../host/saver_host.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <algorithm>

namespace display {
namespace {
constexpr char PeriodProperty[] = "cosmoriaPeriodMs";
}  // namespace

QtBackend::QtBackend() = default;

QtBackend::~QtBackend() {
    for (auto& entry : timers_) delete entry.second;
}

void QtBackend::TimerSet(HWND window, UINT_PTR id, UINT periodMs) {
    QTimer*& timer = timers_[{window, id}];
    const int period = static_cast<int>(std::min<UINT>(periodMs, 0x7FFFFFFF));
    const bool first = timer == nullptr;
    if (first) {
        timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [this, window, id, timer] {
            // After the first expiry, which came at once, the period counts from it.
            const int wanted = timer->property(PeriodProperty).toInt();
            if (timer->interval() != wanted) timer->setInterval(wanted);
            Fire(window, id);
        });
    }
    timer->setProperty(PeriodProperty, period);
    if (seen_)
        timer->start(first ? 0 : period);
    else
        timer->stop();
}

void QtBackend::SetOutput(Output* output) {
    if (output_ != nullptr) output_->OnSeen(nullptr);
    output_ = output;
    if (output_ != nullptr) output_->OnSeen([this](bool seen) { SetSeen(seen); });
}

void QtBackend::SetSeen(bool seen) {
    if (seen == seen_) return;
    seen_ = seen;
    for (auto& entry : timers_) {
        QTimer* timer = entry.second;
        if (!seen) {
            timer->stop();
        } else {
            const int wanted = timer->property(PeriodProperty).toInt();
            timer->setInterval(wanted);
            timer->start();
        }
    }
}

void QtBackend::TimerKilled(HWND window, UINT_PTR id) {
    auto it = timers_.find({window, id});
    if (it == timers_.end()) return;
    it->second->stop();
    // A timer may be killed from within its own tick: let Qt finish the signal first.
    it->second->deleteLater();
    timers_.erase(it);
}

void QtBackend::Fire(HWND window, UINT_PTR id) {
    ++firings_;
    DeliverTimer(window, id, output_);
}

int QtBackend::ShowMessageBox(HWND, const char* text, const char* caption, UINT) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromLocal8Bit(caption ? caption : ""),
                    QString::fromLocal8Bit(text ? text : ""), QMessageBox::Ok, nullptr);
    box.exec();
    return IDOK;
}

void QtBackend::CloseRequested(HWND window) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [this, window] { TearDown(window); }, Qt::QueuedConnection);
}

void QtBackend::TearDown(HWND window) {
    if (!IsWindowObject(window)) return;
    HostDestroySaverWindow(window);
    if (output_ != nullptr) output_->Close();
    tornDown_ = true;
    // exit(), not quit(): quit() did not end the loop with a child of a foreign window.
    QCoreApplication::exit(0);
}

TerminationWatch::TerminationWatch(std::function<void()> onSignal) : onSignal_(std::move(onSignal)) {
    const int fd = CatchTermination();
    if (fd < 0) return;
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this, fd] {
        DrainTermination(fd);
        if (onSignal_) onSignal_();
    });
}

TerminationWatch::~TerminationWatch() { ReleaseTermination(); }

}  // namespace display
