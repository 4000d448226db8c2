// Modal dialogs from the program's templates, as Qt widgets.
//   DialogBoxParamA: realises the template (a number, or "#number") as a modal QDialog and runs
//     it until EndDialog; returns EndDialog's value. -1 when the template is unknown or unusable,
//     or when there is no QApplication; -1 too when the dialog window vanished without EndDialog.
//     Dialog units are converted with the dialog font's base units: the average width of
//     "A".."Z" and "a".."z" (sum / 52, rounded) and the character height (ascent + descent); a
//     horizontal unit is a quarter of the first, a vertical one an eighth of the second. Each
//     edge is rounded on its own, so neighbours never overlap by rounding.
//     The font: the template's family when installed, else DejaVu Sans (the project installs it,
//     so the geometry is the same on every machine), else the system's general font; the
//     template's point size at the screen's logical resolution.
//     The dialog procedure hears WM_INITDIALOG (wParam: the first tab stop; lParam: initParam);
//     TRUE gives that control the focus. It hears WM_COMMAND (id, notification code, control)
//     from buttons and check boxes; Enter as the focused push button's id, else the default push
//     button's (IDOK when there is none); Escape as IDCANCEL; the close box as WM_CLOSE, which
//     unanswered becomes IDCANCEL; WM_HSCROLL from scroll bars; WM_DESTROY last. The profile
//     writes it makes while handling a message reach each file in one commit when it returns,
//     or at its own flush (profile.h).
//     Tab and Shift+Tab visit the visible, enabled tab stops in template order. A mnemonic
//     (Alt+letter) on a group box or a static text moves the focus to the next tab stop after
//     it; on a button or check box it presses it.
//     With no owner the dialog is centred on the screen; with a foreign owner (another program's
//     window) it is centred on it and kept above it (WM_TRANSIENT_FOR on X11); with a dialog as
//     owner it is that dialog's child. The window shows the program's icon. Fixed size.
//   EndDialog: records the value and ends the modal loop (at once when it is running, before
//     it starts when called during WM_INITDIALOG); FALSE for a handle that is not a dialog.
// Left out: modeless dialogs, dialog classes, arrow keys between the controls of a group,
//   mnemonics without Alt, DS_CENTER and other placements, extended styles, menus.
#include "dialog.h"
#include "dialog_controls.h"
#include "dialog_objects.h"
#include "icons.h"
#include "manager_calls.h"

#include "../core/backend.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace {

std::vector<HWND>& Running() {
    static std::vector<HWND> running;
    return running;
}

const DialogResource* FindTemplate(LPCSTR name) {
    const auto raw = reinterpret_cast<uintptr_t>(name);
    long id = -1;
    if (raw != 0 && (raw >> 16) == 0) {
        id = static_cast<long>(raw);
    } else if (name != nullptr && name[0] == '#' && name[1] != '\0') {
        id = 0;
        for (const char* p = name + 1; *p != '\0'; ++p) {
            if (*p < '0' || *p > '9' || id > 0xFFFF) return nullptr;
            id = id * 10 + (*p - '0');
        }
    }
    const SaverModule& module = CurrentModule();
    for (size_t i = 0; i < module.dialogCount; ++i)
        if (module.dialogs[i].id == id) return &module.dialogs[i];
    return nullptr;
}

QFont DialogFont(const DialogResource& resource) {
    QString family = QString::fromLatin1(resource.fontName ? resource.fontName : "");
    if (family.isEmpty() || !QFontDatabase::hasFamily(family)) {
        family = QStringLiteral("DejaVu Sans");
        if (!QFontDatabase::hasFamily(family)) family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }
    QFont font(family);
    font.setPointSize(resource.pointSize > 0 ? resource.pointSize : 8);
    return font;
}

WORD DefaultButtonId(const DialogState& state) {
    for (HWND h : state.items)
        if (ControlState* c = AsControl(h); c != nullptr && c->item->controlClass == ControlClass::Button &&
                                             (c->item->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            return c->item->id;
    return IDOK;
}

class DialogWindow final : public QDialog {
public:
    DialogWindow(QWidget* parent, Qt::WindowFlags flags, DialogState& s) : QDialog(parent, flags), state(s) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
        if (mods == Qt::NoModifier && e->key() == Qt::Key_Escape) {
            SendCommand(state, IDCANCEL, BN_CLICKED, dialog_manager::GetDlgItem(state.handle, IDCANCEL));
            return;
        }
        if (mods == Qt::NoModifier && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
            // A focused push button takes Enter itself; everywhere else it is the default's.
            const WORD id = DefaultButtonId(state);
            SendCommand(state, id, BN_CLICKED, dialog_manager::GetDlgItem(state.handle, id));
            return;
        }
        e->ignore();
    }

    void closeEvent(QCloseEvent* e) override {
        if (state.ended) {
            e->accept();
            return;
        }
        // The close box: the procedure decides, as with every other way out.
        e->ignore();
        dialog_manager::SendMessage(state.handle, WM_CLOSE, 0, 0);
    }

public:
    void reject() override {
        if (!state.ended) SendCommand(state, IDCANCEL, BN_CLICKED, dialog_manager::GetDlgItem(state.handle, IDCANCEL));
    }

private:
    DialogState& state;
};

bool HasMnemonic(const char* text) {
    for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
        if (*p != '&') continue;
        if (p[1] == '&') {
            ++p;
            continue;
        }
        return p[1] != '\0';
    }
    return false;
}

// A static text with a mnemonic hands the focus to the next tab stop after it.
void ConnectStaticMnemonics(DialogState& state) {
    const size_t count = state.items.size();
    for (size_t i = 0; i < count; ++i) {
        ControlState* c = AsControl(state.items[i]);
        auto* label = dynamic_cast<QLabel*>(c->widget);
        if (label == nullptr || !HasMnemonic(c->item->caption)) continue;
        for (size_t step = 1; step < count; ++step) {
            ControlState* next = AsControl(state.items[(i + step) % count]);
            if ((next->item->style & WS_TABSTOP) != 0 && !next->widget->isHidden()) {
                label->setTextFormat(Qt::PlainText);
                label->setBuddy(next->widget);
                break;
            }
        }
    }
}

QRect ItemRect(const DialogItemResource& item, int bx, int by) {
    const int left = MulDivRounded(item.x, bx, 4);
    const int top = MulDivRounded(item.y, by, 8);
    const int right = MulDivRounded(item.x + item.cx, bx, 4);
    const int bottom = MulDivRounded(item.y + item.cy, by, 8);
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

void Place(QDialog* dialog, const QRect& around) {
    QScreen* screen = around.isEmpty() ? nullptr : QGuiApplication::screenAt(around.center());
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 640, 480);
    QRect target = around.isEmpty() ? area : around;
    QPoint topLeft = target.center() - QPoint(dialog->width() / 2, dialog->height() / 2);
    topLeft.setX(std::max(area.left(), std::min(topLeft.x(), area.right() - dialog->width())));
    topLeft.setY(std::max(area.top(), std::min(topLeft.y(), area.bottom() - dialog->height())));
    dialog->move(topLeft);
}

void Destroy(DialogState* state) {
    for (HWND h : state->items) UnregisterDialogManagerWindow(h);
    UnregisterDialogManagerWindow(state->handle);
    delete state->widget;
    for (HWND h : state->items) {
        delete static_cast<ControlState*>(h->dialogData);
        delete h;
    }
    HWND handle = state->handle;
    delete state;
    delete handle;
}

}  // namespace

INT_PTR dialog_manager::DialogBox(HINSTANCE, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM initParam) {
    const DialogResource* resource = FindTemplate(templateName);
    if (resource == nullptr || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return -1;
    for (size_t i = 0; i < resource->itemCount; ++i)
        if (!IsSupportedItem(resource->items[i])) return -1;

    auto* state = new DialogState;
    state->handle = new HWND__;
    state->handle->kind = WindowKind::Dialog;
    state->handle->dialogData = state;
    state->proc = proc;
    state->resource = resource;
    RegisterDialogManagerWindow(state->handle);

    QWidget* parent = nullptr;
    QRect around;
    QWindow* foreign = nullptr;
    if (DialogState* ownerDialog = AsDialog(owner)) {
        parent = ownerDialog->widget;
        around = ownerDialog->widget->frameGeometry();
    } else if (ForeignOwnerState* f = AsForeignOwner(owner)) {
        around = f->frame;
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            foreign = QWindow::fromWinId(static_cast<WId>(f->nativeId));
    }

    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint;
    if (resource->style & WS_CAPTION) flags |= Qt::WindowTitleHint;
    if (resource->style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    auto* dialog = new DialogWindow(parent, flags, *state);
    state->widget = dialog;
    dialog->setWindowTitle(QString::fromLatin1(resource->caption ? resource->caption : ""));
    dialog->setWindowIcon(ProgramIcon());
    const QFont font = DialogFont(*resource);
    dialog->setFont(font);

    const QFontMetrics metrics(font);
    int letters = 0;
    for (char ch = 'A'; ch <= 'Z'; ++ch) letters += metrics.horizontalAdvance(QLatin1Char(ch));
    for (char ch = 'a'; ch <= 'z'; ++ch) letters += metrics.horizontalAdvance(QLatin1Char(ch));
    state->baseX = (letters + 26) / 52;
    state->baseY = metrics.height();
    dialog->setFixedSize(MulDivRounded(resource->cx, state->baseX, 4), MulDivRounded(resource->cy, state->baseY, 8));

    HWND firstTabStop = nullptr;
    QWidget* previous = nullptr;
    for (size_t i = 0; i < resource->itemCount; ++i) {
        const DialogItemResource& item = resource->items[i];
        auto* control = new ControlState;
        control->handle = new HWND__;
        control->handle->kind = WindowKind::Control;
        control->handle->controlId = static_cast<int>(static_cast<int16_t>(item.id));
        control->handle->dialogData = control;
        control->dialog = state->handle;
        control->item = &item;
        RegisterDialogManagerWindow(control->handle);
        state->items.push_back(control->handle);
        control->widget = CreateControlWidget(*control, dialog, ItemRect(item, state->baseX, state->baseY));
        if (previous != nullptr) QWidget::setTabOrder(previous, control->widget);
        previous = control->widget;
        if (firstTabStop == nullptr && (item.style & WS_TABSTOP) && (item.style & WS_VISIBLE) &&
            !(item.style & WS_DISABLED))
            firstTabStop = control->handle;
    }
    ConnectStaticMnemonics(*state);

    Running().push_back(state->handle);
    if (SendToDialogProc(*state, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTabStop), initParam) &&
        firstTabStop != nullptr && !state->ended)
        AsControl(firstTabStop)->widget->setFocus(Qt::TabFocusReason);

    if (!state->ended) {
        Place(dialog, around);
        if (foreign != nullptr) {
            dialog->winId();  // the native window must exist to be given its owner
            if (dialog->windowHandle() != nullptr) dialog->windowHandle()->setTransientParent(foreign);
        }
        state->running = true;
        dialog->exec();
        state->running = false;
        if (!state->ended) state->result = -1;  // gone without EndDialog
    }
    const INT_PTR result = state->result;
    SendToDialogProc(*state, WM_DESTROY, 0, 0);
    Running().pop_back();
    Destroy(state);
    delete foreign;
    return result;
}

BOOL dialog_manager::EndDialog(HWND dialog, INT_PTR result) {
    DialogState* state = AsDialog(dialog);
    if (state == nullptr) return FALSE;
    if (state->ended) return TRUE;
    state->ended = true;
    state->result = result;
    if (state->running) state->widget->done(0);
    return TRUE;
}

HWND CreateForeignOwner(uint64_t nativeId, int x, int y, int width, int height) {
    auto* owner = new ForeignOwnerState;
    owner->nativeId = nativeId;
    if (width > 0 && height > 0) owner->frame = QRect(x, y, width, height);
    HWND handle = new HWND__;
    handle->kind = WindowKind::Dialog;
    handle->dialogData = owner;
    RegisterDialogManagerWindow(handle);
    return handle;
}

void DestroyForeignOwner(HWND owner) {
    ForeignOwnerState* state = AsForeignOwner(owner);
    if (state == nullptr) return;
    UnregisterDialogManagerWindow(owner);
    delete state;
    delete owner;
}

namespace {

// The dialog calls of win.h reach the answers above through the core's seam.
class QtDialogManager final : public DialogBackend {
public:
    INT_PTR DialogBox(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM init) override {
        return dialog_manager::DialogBox(instance, name, owner, proc, init);
    }
    BOOL End(HWND dialog, INT_PTR result) override { return dialog_manager::EndDialog(dialog, result); }
    HWND Item(HWND dialog, int id) override { return dialog_manager::GetDlgItem(dialog, id); }
    LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        return dialog_manager::SendMessage(window, message, wParam, lParam);
    }
    BOOL SetItemInt(HWND dialog, int id, UINT value, BOOL isSigned) override {
        return dialog_manager::SetDlgItemInt(dialog, id, value, isSigned);
    }
    UINT GetItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) override {
        return dialog_manager::GetDlgItemInt(dialog, id, translated, isSigned);
    }
    BOOL CheckButton(HWND dialog, int id, UINT check) override { return dialog_manager::CheckDlgButton(dialog, id, check); }
    UINT IsButtonChecked(HWND dialog, int id) override { return dialog_manager::IsDlgButtonChecked(dialog, id); }
    int SetScrollRange(HWND window, int bar, int minPos, int maxPos, BOOL redraw) override {
        return dialog_manager::SetScrollRange(window, bar, minPos, maxPos, redraw);
    }
    int SetScrollPos(HWND window, int bar, int pos, BOOL redraw) override {
        return dialog_manager::SetScrollPos(window, bar, pos, redraw);
    }
};

}  // namespace

void InstallQtDialogManager() {
    static QtDialogManager manager;
    InstallDialogBackend(&manager);
}

HWND CurrentDialog() { return Running().empty() ? nullptr : Running().back(); }

QWidget* DialogWidget(HWND window) {
    if (DialogState* d = AsDialog(window)) return d->widget;
    if (ControlState* c = AsControl(window)) return c->widget;
    return nullptr;
}

DialogBaseUnits BaseUnitsOf(HWND dialog) {
    DialogState* d = AsDialog(dialog);
    return d ? DialogBaseUnits{d->baseX, d->baseY} : DialogBaseUnits{};
}
