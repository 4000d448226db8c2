// Dialog controls as Qt widgets, and the calls that work on them.
//   GetDlgItem: the first control of the dialog with that id (NoControlId finds an id-less one);
//     null for an unknown id or a handle that is not a live dialog.
//   SendMessageA: to a dialog, its dialog procedure's answer (WM_CLOSE unanswered becomes the
//     command IDCANCEL); to an edit field, EM_LIMITTEXT (0 lifts the limit); to the saver
//     window, the host's filter and SaverWindowProc. Anything else answers 0.
//   SetDlgItemInt: the number as decimal text ("%u", or "%d" when signed); the edit field's
//     typing limit does not cut it.
//   GetDlgItemInt: leading blanks, then decimal digits (a '-' first when signed), and nothing
//     else; empty text, any other character or a number past 32 bits give 0 and *translated
//     FALSE.
//   CheckDlgButton: 0 clears the box, any other value ticks it (the boxes have two states, and
//     a flag counts as on when it is non-zero). IsDlgButtonChecked: 1 ticked, 0 clear.
//   SetScrollRange, SetScrollPos: SB_CTL on a scroll-bar control only; the position is held
//     inside the range; SetScrollPos returns the position before. The bar always repaints.
//   The scroll bar's thumb moves only through SetScrollPos. A click on an arrow sends
//     SB_LINELEFT / SB_LINERIGHT, in the trough SB_PAGELEFT / SB_PAGERIGHT, repeating while the
//     button is held over that part; dragging the thumb sends SB_THUMBTRACK at each new position
//     and the drop SB_THUMBPOSITION; Left/Up, Right/Down, PageUp, PageDown, Home and End send
//     SB_LINELEFT, SB_LINERIGHT, SB_PAGELEFT, SB_PAGERIGHT, SB_LEFT and SB_RIGHT; releasing the
//     button or the key sends SB_ENDSCROLL. Every one reaches the dialog as WM_HSCROLL with the
//     bar's handle in lParam.
//   Check boxes change their own state, then send BN_CLICKED; push buttons send BN_CLICKED.
// Left out: edit-field notifications, owner-drawn and three-state buttons, vertical scroll
//   bars, multi-line edit fields, the scroll bar's wheel and context menu.
#include "dialog_controls.h"

#include "../host/saver_host.h"
#include "dialog.h"
#include "dialog_objects.h"
#include "icons.h"
#include "manager_calls.h"

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <qdrawutil.h>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QValidator>

#include <climits>
#include <cstdio>
#include <string>

namespace {

constexpr int NoTextLimit = 0x7FFFFFFE;
// Held arrow or trough: the first repeat after this long, then one every RepeatMs.
constexpr int FirstRepeatMs = 400;
constexpr int RepeatMs = 50;

WPARAM MakeWParam(WORD low, WORD high) { return static_cast<WPARAM>(low) | (static_cast<WPARAM>(high) << 16); }

// The next tab stop after the control, in template order and round to the start, that can take
// the focus now.
QWidget* NextTabStopAfter(const ControlState& control) {
    DialogState* dialog = AsDialog(control.dialog);
    if (dialog == nullptr) return nullptr;
    const size_t count = dialog->items.size();
    size_t at = 0;
    while (at < count && dialog->items[at] != control.handle) ++at;
    for (size_t step = 1; step <= count; ++step) {
        ControlState* c = AsControl(dialog->items[(at + step) % count]);
        if (c == nullptr || (c->item->style & WS_TABSTOP) == 0) continue;
        if (c->widget->isHidden() || !c->widget->isEnabled()) continue;
        return c->widget;
    }
    return nullptr;
}

// A group box hears its own mnemonic and hands the focus on, as Win32's group boxes do.
class GroupBoxControl final : public QGroupBox {
public:
    GroupBoxControl(const QString& title, QWidget* parent, ControlState& c) : QGroupBox(title, parent), control(c) {}

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Shortcut) {
            if (QWidget* next = NextTabStopAfter(control)) next->setFocus(Qt::ShortcutFocusReason);
            return true;
        }
        return QGroupBox::event(e);
    }

    // The platform's look: an etched frame whose top line runs through the middle of the
    // title. (Styles draw the frame below the title, where the template has placed controls.)
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFontMetrics metrics = fontMetrics();
        const QRect frame = rect().adjusted(0, metrics.height() / 2, 0, 0);
        qDrawShadeRect(&painter, frame, palette(), true, 1, 0);
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic | Qt::TextSingleLine;
        const QRect text = style()->itemTextRect(metrics, rect().adjusted(TitleInset, 0, -TitleInset, 0), flags,
                                                 isEnabled(), title());
        painter.fillRect(text.adjusted(-2, 0, 2, 0), palette().window());
        style()->drawItemText(&painter, text, flags, palette(), isEnabled(), title(), QPalette::WindowText);
    }

private:
    static constexpr int TitleInset = 7;
    ControlState& control;
};

// The typing limit of an edit field: what is typed or pasted may not make the text longer than
// the limit, but text that is already longer (set by the program) may still shrink.
class EditControl;
class LimitValidator final : public QValidator {
public:
    explicit LimitValidator(const EditControl& e) : QValidator(nullptr), edit(e) {}
    State validate(QString& text, int&) const override;

private:
    const EditControl& edit;
};

class EditControl final : public QLineEdit {
public:
    explicit EditControl(QWidget* parent) : QLineEdit(parent), validator(*this) {
        setValidator(&validator);
        connect(this, &QLineEdit::textChanged, this, [this](const QString& t) { acceptedLength = t.size(); });
    }
    int limit = NoTextLimit;
    qsizetype acceptedLength = 0;  // length of the text as it stands before an edit

private:
    LimitValidator validator;
};

QValidator::State LimitValidator::validate(QString& text, int&) const {
    if (text.size() <= edit.limit || text.size() < edit.acceptedLength) return Acceptable;
    return Invalid;
}

// A horizontal scroll bar that reports what the user does and moves its thumb only when told.
// Qt's own mouse and key handling would move the value (and differs between styles), so the
// bar does its own hit testing and leaves the value to SetScrollPos.
class ScrollBarControl final : public QScrollBar {
public:
    ScrollBarControl(QWidget* parent, ControlState& c) : QScrollBar(Qt::Horizontal, parent), control(c) {
        setPageStep(0);  // a thumb of the style's smallest size: the bar has no page of its own
        setSingleStep(1);
        repeat.setTimerType(Qt::PreciseTimer);
        connect(&repeat, &QTimer::timeout, this, [this] { Repeat(); });
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || pressed != QStyle::SC_None) {
            e->ignore();
            return;
        }
        pointer = e->position().toPoint();
        const QStyle::SubControl hit = HitTest(pointer);
        switch (hit) {
            case QStyle::SC_ScrollBarSubLine:
            case QStyle::SC_ScrollBarAddLine:
            case QStyle::SC_ScrollBarSubPage:
            case QStyle::SC_ScrollBarAddPage:
                pressed = hit;
                Send(CodeFor(hit), 0);
                repeat.start(FirstRepeatMs);
                break;
            case QStyle::SC_ScrollBarSlider:
                pressed = hit;
                dragOffset = pointer.x() - PartRect(QStyle::SC_ScrollBarSlider).x();
                trackPosition = value();
                break;
            default:
                return;
        }
        update();
    }

    void mouseMoveEvent(QMouseEvent* e) override {
        if (pressed == QStyle::SC_None) return;
        pointer = e->position().toPoint();
        if (pressed == QStyle::SC_ScrollBarSlider) {
            const int position = PositionAt(pointer.x() - dragOffset);
            if (position != trackPosition) {
                trackPosition = position;
                Send(SB_THUMBTRACK, position);
            }
        }
        update();
    }

    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || pressed == QStyle::SC_None) {
            e->ignore();
            return;
        }
        const QStyle::SubControl was = pressed;
        pressed = QStyle::SC_None;
        repeat.stop();
        update();
        if (was == QStyle::SC_ScrollBarSlider) Send(SB_THUMBPOSITION, trackPosition);
        Send(SB_ENDSCROLL, 0);
    }

    void keyPressEvent(QKeyEvent* e) override {
        const int code = KeyCode(*e);
        if (code < 0) {
            e->ignore();
            return;
        }
        Send(static_cast<WORD>(code), 0);
    }

    void keyReleaseEvent(QKeyEvent* e) override {
        if (KeyCode(*e) < 0) {
            e->ignore();
            return;
        }
        if (!e->isAutoRepeat()) Send(SB_ENDSCROLL, 0);
    }

    void wheelEvent(QWheelEvent* e) override { e->ignore(); }
    void contextMenuEvent(QContextMenuEvent* e) override { e->ignore(); }

    void focusOutEvent(QFocusEvent* e) override {
        QScrollBar::focusOutEvent(e);
        update();
    }
    void focusInEvent(QFocusEvent* e) override {
        QScrollBar::focusInEvent(e);
        update();
    }

    void hideEvent(QHideEvent* e) override {
        repeat.stop();
        pressed = QStyle::SC_None;
        QScrollBar::hideEvent(e);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QStyleOptionSlider option;
        initStyleOption(&option);
        option.subControls = QStyle::SC_All;
        option.activeSubControls = pressed;
        if (pressed != QStyle::SC_None && HitTest(pointer) == pressed) option.state |= QStyle::State_Sunken;
        style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
        if (hasFocus()) {
            // The focused bar marks its thumb, so a keyboard user sees where the keys go.
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.state |= QStyle::State_KeyboardFocusChange;  // from the start, as the keys work from the start
            focus.rect = PartRect(QStyle::SC_ScrollBarSlider).adjusted(2, 2, -2, -2);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        }
    }

private:
    static WORD CodeFor(QStyle::SubControl part) {
        switch (part) {
            case QStyle::SC_ScrollBarSubLine: return SB_LINELEFT;
            case QStyle::SC_ScrollBarAddLine: return SB_LINERIGHT;
            case QStyle::SC_ScrollBarSubPage: return SB_PAGELEFT;
            case QStyle::SC_ScrollBarAddPage: return SB_PAGERIGHT;
            default: return SB_ENDSCROLL;
        }
    }

    static int KeyCode(const QKeyEvent& e) {
        if (e.modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)) return -1;
        switch (e.key()) {
            case Qt::Key_Left:
            case Qt::Key_Up: return SB_LINELEFT;
            case Qt::Key_Right:
            case Qt::Key_Down: return SB_LINERIGHT;
            case Qt::Key_PageUp: return SB_PAGELEFT;
            case Qt::Key_PageDown: return SB_PAGERIGHT;
            case Qt::Key_Home: return SB_LEFT;
            case Qt::Key_End: return SB_RIGHT;
            default: return -1;
        }
    }

    QStyle::SubControl HitTest(const QPoint& at) const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option, at, this);
    }

    QRect PartRect(QStyle::SubControl part) const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_ScrollBar, &option, part, this);
    }

    // The position whose thumb would start at pixel x.
    int PositionAt(int x) const {
        const QRect groove = PartRect(QStyle::SC_ScrollBarGroove);
        const QRect thumb = PartRect(QStyle::SC_ScrollBarSlider);
        const int span = groove.width() - thumb.width();
        return QStyle::sliderValueFromPosition(minimum(), maximum(), x - groove.x(), span);
    }

    // While held over the part first pressed: a trough click repeats until the thumb has come
    // under the pointer, as Win32's bars do.
    void Repeat() {
        repeat.setInterval(RepeatMs);
        if (pressed == QStyle::SC_None || pressed == QStyle::SC_ScrollBarSlider) return;
        if (HitTest(pointer) == pressed) Send(CodeFor(pressed), 0);
    }

    void Send(WORD code, int position) {
        DialogState* dialog = AsDialog(control.dialog);
        if (dialog == nullptr) return;
        SendToDialogProc(*dialog, WM_HSCROLL, MakeWParam(code, static_cast<WORD>(position)),
                         reinterpret_cast<LPARAM>(control.handle));
    }

    ControlState& control;
    QTimer repeat;
    QStyle::SubControl pressed = QStyle::SC_None;
    QPoint pointer;
    int dragOffset = 0;
    int trackPosition = 0;
};

QString Caption(const DialogItemResource& item) {
    return item.caption ? QString::fromLatin1(item.caption) : QString();
}

QString ControlText(const ControlState& c) {
    if (auto* e = dynamic_cast<QLineEdit*>(c.widget)) return e->text();
    if (auto* b = dynamic_cast<QAbstractButton*>(c.widget)) return b->text();
    if (auto* l = dynamic_cast<QLabel*>(c.widget)) return l->text();
    if (auto* g = dynamic_cast<QGroupBox*>(c.widget)) return g->title();
    return QString();
}

void SetControlText(ControlState& c, const QString& text) {
    if (auto* e = dynamic_cast<QLineEdit*>(c.widget))
        e->setText(text);  // not validated: the typing limit does not apply
    else if (auto* b = dynamic_cast<QAbstractButton*>(c.widget))
        b->setText(text);
    else if (auto* l = dynamic_cast<QLabel*>(c.widget))
        l->setText(text);
    else if (auto* g = dynamic_cast<QGroupBox*>(c.widget))
        g->setTitle(text);
}

ControlState* DialogItem(HWND dialog, int id) { return AsControl(dialog_manager::GetDlgItem(dialog, id)); }

}  // namespace

bool IsSupportedItem(const DialogItemResource& item) {
    switch (item.controlClass) {
        case ControlClass::Button: {
            DWORD type = item.style & BS_TYPEMASK;
            return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_AUTOCHECKBOX || type == BS_GROUPBOX;
        }
        case ControlClass::Static: {
            DWORD type = item.style & SS_TYPEMASK;
            return type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT || type == SS_ICON;
        }
        case ControlClass::Edit: return (item.style & 0x7u) == ES_LEFT;  // single line, left-aligned
        case ControlClass::ScrollBar: return (item.style & 0x1u) == SBS_HORZ;
    }
    return false;
}

QWidget* CreateControlWidget(ControlState& c, QDialog* dialog, const QRect& rect) {
    const DialogItemResource& item = *c.item;
    const DWORD style = item.style;
    QWidget* w = nullptr;
    QRect place = rect;
    Qt::FocusPolicy focus = (style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus;
    switch (item.controlClass) {
        case ControlClass::Button: {
            const DWORD type = style & BS_TYPEMASK;
            if (type == BS_GROUPBOX) {
                w = new GroupBoxControl(Caption(item), dialog, c);
                focus = Qt::NoFocus;
            } else if (type == BS_AUTOCHECKBOX) {
                auto* box = new QCheckBox(Caption(item), dialog);
                QObject::connect(box, &QCheckBox::clicked, box, [&c] {
                    if (DialogState* d = AsDialog(c.dialog)) SendCommand(*d, c.item->id, BN_CLICKED, c.handle);
                });
                // The style's box may be taller than the template allows: grow about the middle.
                const int need = box->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, box);
                if (place.height() < need) place.adjust(0, -(need - place.height()) / 2, 0, (need - place.height() + 1) / 2);
                w = box;
            } else {
                auto* button = new QPushButton(Caption(item), dialog);
                button->setAutoDefault(true);  // Enter presses the focused button
                if (type == BS_DEFPUSHBUTTON) button->setDefault(true);
                QObject::connect(button, &QPushButton::clicked, button, [&c] {
                    if (DialogState* d = AsDialog(c.dialog)) SendCommand(*d, c.item->id, BN_CLICKED, c.handle);
                });
                w = button;
            }
            break;
        }
        case ControlClass::Static: {
            auto* label = new QLabel(dialog);
            focus = Qt::NoFocus;
            const DWORD type = style & SS_TYPEMASK;
            if (type == SS_ICON) {
                // The control takes the size of its icon, at the template's corner.
                QIcon icon = ResourceIcon(item.imageId);
                QPixmap pixmap = icon.pixmap(icon.availableSizes().value(0, QSize(32, 32)));
                label->setPixmap(pixmap);
                place = QRect(rect.topLeft(), pixmap.deviceIndependentSize().toSize());
            } else {
                label->setTextFormat(Qt::PlainText);
                label->setWordWrap(true);
                label->setText(Caption(item));
                Qt::Alignment h = type == SS_CENTER ? Qt::AlignHCenter : type == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft;
                label->setAlignment(h | Qt::AlignTop);
                // Lines the stand-in font needs beyond the template's height run on below it
                // rather than being cut off.
                const int need = label->heightForWidth(place.width());
                if (need > place.height()) place.setHeight(need);
            }
            w = label;
            break;
        }
        case ControlClass::Edit: {
            auto* edit = new EditControl(dialog);
            edit->setFrame((style & WS_BORDER) != 0);
            w = edit;
            break;
        }
        case ControlClass::ScrollBar: {
            auto* bar = new ScrollBarControl(dialog, c);
            if ((style & WS_TABSTOP) == 0) focus = Qt::NoFocus;
            w = bar;
            break;
        }
    }
    w->setFocusPolicy(focus);
    w->setGeometry(place);
    w->setEnabled((style & WS_DISABLED) == 0);
    w->setVisible((style & WS_VISIBLE) != 0);
    return w;
}

HWND dialog_manager::GetDlgItem(HWND dialog, int id) {
    DialogState* d = AsDialog(dialog);
    if (d == nullptr) return nullptr;
    const WORD wanted = static_cast<WORD>(id);
    for (HWND h : d->items)
        if (ControlState* c = AsControl(h); c != nullptr && c->item->id == wanted) return h;
    return nullptr;
}

LRESULT dialog_manager::SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (DialogState* d = AsDialog(window)) {
        BOOL handled = SendToDialogProc(*d, message, wParam, lParam);
        if (message == WM_CLOSE && !handled) SendCommand(*d, IDCANCEL, BN_CLICKED, dialog_manager::GetDlgItem(window, IDCANCEL));
        return handled;
    }
    if (ControlState* c = AsControl(window)) {
        if (message == EM_LIMITTEXT) {
            if (auto* edit = dynamic_cast<EditControl*>(c->widget)) {
                const WPARAM limit = wParam == 0 || wParam > static_cast<WPARAM>(NoTextLimit) ? NoTextLimit : wParam;
                edit->limit = static_cast<int>(limit);
            }
        }
        return 0;
    }
    if (IsWindowObject(window)) return HostSendMessage(window, message, wParam, lParam);
    return 0;
}

BOOL dialog_manager::SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    ControlState* c = DialogItem(dialog, id);
    if (c == nullptr) return FALSE;
    char text[16];
    if (isSigned)
        std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    else
        std::snprintf(text, sizeof text, "%u", value);
    SetControlText(*c, QString::fromLatin1(text));
    return TRUE;
}

UINT dialog_manager::GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
    if (translated != nullptr) *translated = FALSE;
    ControlState* c = DialogItem(dialog, id);
    if (c == nullptr) return 0;
    const QString text = ControlText(*c);
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' ')) ++i;
    bool negative = false;
    if (isSigned && i < text.size() && text[i] == QLatin1Char('-')) {
        negative = true;
        ++i;
    }
    if (i == text.size()) return 0;
    unsigned long long number = 0;
    for (; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return 0;
        number = number * 10 + static_cast<unsigned>(ch.unicode() - '0');
        if (number > 0xFFFFFFFFull) return 0;
    }
    long long value = negative ? -static_cast<long long>(number) : static_cast<long long>(number);
    if (isSigned && (value < INT_MIN || value > INT_MAX)) return 0;
    if (translated != nullptr) *translated = TRUE;
    return static_cast<UINT>(value);
}

BOOL dialog_manager::CheckDlgButton(HWND dialog, int id, UINT check) {
    ControlState* c = DialogItem(dialog, id);
    auto* box = c ? dynamic_cast<QCheckBox*>(c->widget) : nullptr;
    if (box == nullptr) return FALSE;
    box->setChecked(check != BST_UNCHECKED);
    return TRUE;
}

UINT dialog_manager::IsDlgButtonChecked(HWND dialog, int id) {
    ControlState* c = DialogItem(dialog, id);
    auto* box = c ? dynamic_cast<QCheckBox*>(c->widget) : nullptr;
    return box != nullptr && box->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

int dialog_manager::SetScrollRange(HWND window, int bar, int minPos, int maxPos, BOOL) {
    ControlState* c = AsControl(window);
    auto* scroll = c ? dynamic_cast<QScrollBar*>(c->widget) : nullptr;
    if (bar != SB_CTL || scroll == nullptr) return FALSE;
    ++dialog_testing::Count().setScrollRange;
    scroll->setRange(minPos, maxPos);
    return TRUE;
}

int dialog_manager::SetScrollPos(HWND window, int bar, int pos, BOOL) {
    ControlState* c = AsControl(window);
    auto* scroll = c ? dynamic_cast<QScrollBar*>(c->widget) : nullptr;
    if (bar != SB_CTL || scroll == nullptr) return 0;
    ++dialog_testing::Count().setScrollPos;
    const int before = scroll->value();
    scroll->setValue(pos);  // held inside the range
    return before;
}

namespace dialog_testing {
Counters& Count() {
    static Counters counters;
    return counters;
}
}  // namespace dialog_testing
