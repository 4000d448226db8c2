// The settings dialog as a user meets it: the host's DialogBoxParamA with ConfigDialogProc on
// template 2003, driven through the real Qt widgets (keys and mouse) on the offscreen platform,
// with a profile of its own per test in $XDG_CONFIG_HOME/cosmoria/control.ini.
#include "config/config_dialog.h"
#include "config/settings.h"
#include "config/store.h"
#include "platform/core/offscreen.h"
#include "platform/dialog/dialog.h"
#include "platform/dialog/icons.h"
#include "platform/resources.h"
#include "platform/core/testing.h"
#include "platform/win.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <vector>

// Registers the type with Qt's meta-object system so that speedBarInput can use it as a data
// column and QFETCH it. The macro has to stand at global scope, outside the unnamed namespace
// below, and before its first use.
Q_DECLARE_METATYPE(std::vector<WORD>)

namespace {

// One message as RecordingProc received it. wParam and lParam stay packed: for WM_COMMAND the low
// word of wParam is the control id, for WM_HSCROLL it is the scroll code and the high word the
// position.
struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    // Stays 0 for messages other than WM_COMMAND.
    UINT checkedAtTheTime;  // WM_COMMAND: IsDlgButtonChecked of the sender when it arrived
};

// The record shared by RecordingProc, which appends to it, and the tests, which read it directly
// or through ScrollCodes and Commands. init empties it, and RunDialog empties it again just before
// the steps, so a test sees what its own input caused and not the messages of opening.
std::vector<Message>& Messages() {
    static std::vector<Message> messages;
    return messages;
}
// Kept apart from Messages because RunDialog clears that list before the steps run, by which time
// WM_INITDIALOG has long passed.
WPARAM initFocus = 0;

// Hears everything ConfigDialogProc hears, then lets it answer.
BOOL RecordingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) initFocus = wParam;
    // Sampled before ConfigDialogProc runs, so it tells whether the box had already changed itself
    // when the command arrived. Asking afterwards would also show whatever the procedure did to
    // the box.
    UINT checked = message == WM_COMMAND ? IsDlgButtonChecked(dialog, LOWORD(wParam)) : 0;
    // Recorded before the procedure answers, so messages it causes while answering are listed
    // after the one that caused them.
    Messages().push_back({message, wParam, lParam, checked});
    return ConfigDialogProc(dialog, message, wParam, lParam);
}

// The scroll codes in order of arrival. The thumb position in the high word is dropped, so a test
// that needs it, such as speedBarDrag, reads Messages itself.
std::vector<WORD> ScrollCodes() {
    std::vector<WORD> codes;
    for (const Message& m : Messages())
        if (m.message == WM_HSCROLL) codes.push_back(LOWORD(m.wParam));
    return codes;
}

// The ids of the controls that sent commands, in order of arrival, repeats included. The
// notification code in the high word is dropped.
std::vector<WORD> Commands() {
    std::vector<WORD> ids;
    for (const Message& m : Messages())
        if (m.message == WM_COMMAND) ids.push_back(LOWORD(m.wParam));
    return ids;
}

// Differs from TRUE and FALSE, which the tests expect for OK and Cancel, and from the -1 of a
// refused template, so a dialog that the steps failed to close cannot pass for one that closed as
// expected.
constexpr INT_PTR LeftOpen = -7;  // what a dialog returns when the steps did not end it

template <class T>
T* Item(HWND dialog, int id) {
    // The cast gives null when the widget is of another kind than T, so T has to match what the
    // template makes of that id: QLineEdit for the galaxy field, QCheckBox for the boxes.
    return dynamic_cast<T*>(DialogWidget(GetDlgItem(dialog, id)));
}

QScrollBar* Bar(HWND dialog) { return Item<QScrollBar>(dialog, SpeedBarId); }
// The native window behind the dialog. It exists once the dialog has been shown, so this belongs
// in the steps, which run after the window became active.
QWindow* Window(HWND dialog) { return DialogWidget(dialog)->windowHandle(); }

// Finds the focused control by comparing widgets, not ids. The result is 0 both when nothing has
// the focus and when the focus is on something outside this list, so a comparison with a real id
// fails in either case.
int FocusedId(HWND dialog) {
    QWidget* focus = QApplication::focusWidget();
    for (int id : {SpeedBarId, RandomBoxId, GalaxyFieldId, WrapBoxId, TrailsBoxId, ClearScreenBoxId, IDOK, IDCANCEL,
                   DefaultsButtonId, StarSizeFieldId})
        if (focus != nullptr && DialogWidget(GetDlgItem(dialog, id)) == focus) return id;
    return 0;
}

// The key goes to the window and not to a chosen widget, so it reaches whichever control has the
// focus, and Tab, Enter, Escape and Alt+letter act as they do for a user. A test must therefore
// know where the focus is before it calls this.
void Key(HWND dialog, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(Window(dialog), key, modifiers);
}

// The spot a person clicks on a check box: its box, at the left.
void ClickBox(HWND dialog, int id) {
    QCheckBox* box = Item<QCheckBox>(dialog, id);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
}

void ClickButton(HWND dialog, int id) {
    QPushButton* button = Item<QPushButton>(dialog, id);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
}

// Gives the rectangle of one part of the bar, such as an arrow, the trough or the thumb, in the
// bar's own coordinates. The option is filled by hand because QScrollBar keeps its initStyleOption
// protected. The answer holds for the present position only: once the thumb moves, ask again.
QRect BarPart(QScrollBar* bar, QStyle::SubControl part) {
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = Qt::Horizontal;
    option.state |= QStyle::State_Horizontal;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    // The style places the thumb by sliderPosition, which can differ from value during a drag, so
    // both are passed on.
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
}

// Splits a profile into lines regardless of its line ends. "a\r\nb\n" splits into "a\r", "b" and
// "", the empty tail is dropped and the "\r" cut, leaving "a" and "b". Just one empty tail is
// removed, so a blank line at the end of the text still counts. Empty text gives an empty list.
QStringList Lines(const QByteArray& text) {
    QStringList lines = QString::fromLatin1(text).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    return lines;
}

// What OK writes to an empty profile, in the order written. Tests change single entries by index:
// 1 is Speed and 3 is NumGalaxy, so a new or moved key shifts those places.
const QStringList DefaultsSaved = {"[Screen Saver.Cosmoria]", "Speed=20", "Random=1", "NumGalaxy=3",
                                   "StarSize=1", "Wrap=0", "Erase=0", "Cls=1"};

// The lines of the section "Screen Saver.Cosmoria", without its header.
QStringList OurSection(const QByteArray& text) {
    QStringList out;
    // True between our header and the next one. Every line that starts with a bracket sets it
    // anew, so a section that appeared twice would give the lines of both.
    bool in = false;
    for (const QString& line : Lines(text)) {
        if (line.startsWith(QLatin1Char('['))) {
            in = line == QLatin1String("[Screen Saver.Cosmoria]");
            continue;
        }
        // Blank lines are left out, since the gap before the next header falls inside this section
        // by position but holds no setting.
        if (in && !line.isEmpty()) out << line;
    }
    return out;
}

// The lines outside it.
QStringList OtherLines(const QByteArray& text) {
    QStringList out;
    bool in = false;
    for (const QString& line : Lines(text)) {
        // Set before the line is added, so our own header is left out while the headers of other
        // sections stay. Unlike OurSection this keeps blank lines outside the section, so a save
        // that dropped one would show.
        if (line.startsWith(QLatin1Char('['))) in = line == QLatin1String("[Screen Saver.Cosmoria]");
        if (!in) out << line;
    }
    return out;
}

// Another program's rewrite of the profile in place, without the lock, at every check a save
// makes before its rename.
const char OtherProgramsText[] = "[Other]\nkept=1\n";
// Has the signature of the profileBeforeCheck hook; the second argument is not needed. Truncating
// means that the file ends up with this text alone, so our section is gone from it and a later
// save has to add the section again.
void RewriteInPlace(const char* path, int) {
    QFile file(QString::fromLocal8Bit(path));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(OtherProgramsText);
}

}  // namespace

// Each test opens the real dialog, which blocks inside DialogBoxParamA, and does its work from a
// callback inside that call. The settings, the message record and the failure switches are global,
// so the tests rely on init to put them back rather than on their order.
class DialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> config;

    QString ProfilePath() const { return config->path() + QStringLiteral("/cosmoria/control.ini"); }
    // Writes the bytes as given, with no translation of line ends, so a test can compare the file
    // byte for byte later. A QVERIFY that fails here returns from this helper alone: the test is
    // marked as failed but its own body goes on.
    void WriteProfile(const QByteArray& text) {
        QVERIFY(QDir().mkpath(config->path() + QStringLiteral("/cosmoria")));
        QFile file(ProfilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(text), text.size());
    }
    // A missing profile and an empty one both read as empty bytes. Tests that must tell the two
    // apart ask QFile::exists.
    QByteArray ReadProfile() const {
        QFile file(ProfilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Opens the dialog as the host does, runs the steps once it is shown and active, and ends
    // it with LeftOpen if the steps did not. Returns what DialogBoxParamA returned.
    INT_PTR RunDialog(const std::function<void(HWND)>& steps, DLGPROC proc = RecordingProc) {
        // Queued before DialogBoxParamA, because that call returns only when the dialog has ended;
        // the timer fires from the event loop running inside it. Capturing by reference works
        // because this frame, and the steps it was given, live as long as that call.
        QTimer::singleShot(0, [&] {
            HWND dialog = CurrentDialog();
            QWidget* window = DialogWidget(dialog);
            // qFail marks the test as failed without leaving the function, hence the return: there
            // is no dialog to run steps on or to end.
            if (window == nullptr) {
                QTest::qFail("no dialog is running", __FILE__, __LINE__);
                return;
            }
            // Focus and key input depend on an active window, so the steps wait for it. If it
            // never comes, the test fails but the dialog is still ended below, so the run does not
            // hang.
            if (QTest::qWaitForWindowActive(window)) {
                // Opening the dialog sends messages and sets the scroll bar as well. Clearing both
                // records here lets the tests compare exact lists and exact call counts for their
                // own input.
                Messages().clear();
                dialog_testing::Count() = {};
                steps(dialog);
            } else {
                QTest::qFail("the dialog never became active", __FILE__, __LINE__);
            }
            // Runs whatever the steps did. A failed QCOMPARE inside the steps merely returns from
            // that lambda, and without this call the modal loop would go on for good. When the
            // steps already ended the dialog, the first result stands, which the tests that expect
            // TRUE or FALSE rely on.
            EndDialog(dialog, LeftOpen);
        });
        return DialogBoxParamA(hMainInstance, MAKEINTRESOURCEA(2003), nullptr, proc, 0);
    }

private slots:
    // Qt Test calls this before every test function, and again for each data row, so no row sees
    // the profile or the settings of the one before it.
    void init() {
        config = std::make_unique<QTemporaryDir>();
        QVERIFY(config->isValid());
        qputenv("XDG_CONFIG_HOME", config->path().toLocal8Bit());
        // The dialog changes these globals as the user works, even when Cancel follows, so without
        // fresh records a speed from one test would carry over into the next.
        SaverSettings = SaverSettingsRecord{};
        SettingNames = SettingNamesRecord{};
        Messages().clear();
        initFocus = 0;
        platform_testing::Reset();
    }
    // Destroying the QTemporaryDir removes its folder together with any profile in it.
    void cleanup() { config.reset(); }

    void opensWithTheDefaultsOnAnEmptyProfile() {
        // Kept beyond the run so that the end of the test can use the handle of a dialog that no
        // longer exists.
        HWND seen = nullptr;
        const INT_PTR result = RunDialog([&](HWND d) {
            seen = d;
            QCOMPARE(DialogWidget(d)->windowTitle(), QStringLiteral("Cosmoria Configuration"));
            QCOMPARE(Item<QLineEdit>(d, GalaxyFieldId)->text(), QStringLiteral("3"));
            QVERIFY(Item<QCheckBox>(d, RandomBoxId)->isChecked());
            QVERIFY(Item<QCheckBox>(d, ClearScreenBoxId)->isChecked());
            QVERIFY(!Item<QCheckBox>(d, WrapBoxId)->isChecked());
            QVERIFY(!Item<QCheckBox>(d, TrailsBoxId)->isChecked());
            QCOMPARE(Bar(d)->minimum(), 1);
            QCOMPARE(Bar(d)->maximum(), 100);
            // The bar shows 100 minus Speed, so that right means faster: the default speed of 20
            // puts the thumb at 80.
            QCOMPARE(Bar(d)->value(), 80);
            QVERIFY(Item<QLineEdit>(d, StarSizeFieldId)->isHidden());
            QVERIFY(Item<QLineEdit>(d, StarSizeFieldId)->text().isEmpty());
            // This label has no id of its own, so it is looked for by its text among the dialog's
            // children.
            for (QObject* child : DialogWidget(d)->children())
                if (auto* label = qobject_cast<QLabel*>(child); label && label->text() == QLatin1String("Star Size"))
                    QVERIFY2(label->isHidden(), "the star-size label shows");
            for (int id : {SpeedBarId, RandomBoxId, GalaxyFieldId, WrapBoxId, TrailsBoxId, ClearScreenBoxId, IDOK,
                           IDCANCEL, DefaultsButtonId})
                QVERIFY2(DialogWidget(GetDlgItem(d, id))->isVisible(), qPrintable(QString::number(id)));
            // WM_INITDIALOG named the speed bar as the first tab stop, and it has the focus.
            QCOMPARE(initFocus, reinterpret_cast<WPARAM>(GetDlgItem(d, SpeedBarId)));
            QCOMPARE(FocusedId(d), SpeedBarId);
            ClickButton(d, IDCANCEL);
        });
        QCOMPARE(result, INT_PTR{FALSE});
        QVERIFY2(!QFile::exists(ProfilePath()), "Cancel wrote a profile");
        // The dialog and its controls are gone with it.
        QVERIFY(GetDlgItem(seen, GalaxyFieldId) == nullptr);
        // A handle whose dialog has ended gets the failure answers, FALSE and 0.
        QCOMPARE(EndDialog(seen, 0), FALSE);
        QCOMPARE(IsDlgButtonChecked(seen, RandomBoxId), UINT{0});
    }

    void okStraightAwaySavesTheDefaults_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("a click on OK") << "click";
        QTest::newRow("Enter with the speed bar focused") << "enter";
        QTest::newRow("Enter on a check box") << "enter on box";
        QTest::newRow("Enter in the galaxy field") << "enter in field";
        QTest::newRow("Space on the focused OK button") << "space on ok";
    }
    void okStraightAwaySavesTheDefaults() {
        QFETCH(QString, way);
        const INT_PTR result = RunDialog([&](HWND d) {
            if (way == "click") {
                ClickButton(d, IDOK);
            } else if (way == "enter") {
                Key(d, Qt::Key_Return);
            } else if (way == "enter on box") {
                // Enter on a check box has to press the default button and leave the box alone.
                // Had it toggled Random, the saved text would hold Random=0 and the comparison
                // with DefaultsSaved would fail.
                Key(d, Qt::Key_Tab);
                QCOMPARE(FocusedId(d), RandomBoxId);
                Key(d, Qt::Key_Return);
            } else if (way == "enter in field") {
                Key(d, Qt::Key_Tab);
                Key(d, Qt::Key_Tab);
                QCOMPARE(FocusedId(d), GalaxyFieldId);
                // Qt gives the keypad's Enter a key code of its own, Key_Enter, so this row covers
                // the second of the two Enter keys while the others use Key_Return.
                Key(d, Qt::Key_Enter, Qt::KeypadModifier);
            } else {
                // Five tabs from the speed bar pass Random, the galaxy field, Trails and Clear
                // Screen and arrive at OK. Wrap-Around lies between them but is no tab stop.
                for (int i = 0; i < 5; ++i) Key(d, Qt::Key_Tab);
                QCOMPARE(FocusedId(d), IDOK);
                Key(d, Qt::Key_Space);
            }
        });
        QCOMPARE(result, INT_PTR{TRUE});
        QCOMPARE(Lines(ReadProfile()), DefaultsSaved);
        // Exactly one command: a key that both pressed the default button and reached the focused
        // control would add a second entry.
        QCOMPARE(Commands(), std::vector<WORD>{IDOK});
    }

    void galaxyFieldTyping_data() {
        QTest::addColumn<QString>("typed");  // "" clears the field
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("saved");
        // An even count is saved one higher and an odd one as it stands: 8 gives 9, 7 stays 7. The
        // field goes on showing what was typed; the change appears in the profile.
        QTest::newRow("8 is saved as the odd count above it") << "8" << "8" << "NumGalaxy=9";
        QTest::newRow("2 likewise becomes 3") << "2" << "2" << "NumGalaxy=3";
        QTest::newRow("an odd count stays") << "7" << "7" << "NumGalaxy=7";
        // An empty or unreadable field counts as 0, which is even, and so becomes 1.
        QTest::newRow("cleared reads 0, saved as 1") << "" << "" << "NumGalaxy=1";
        QTest::newRow("a letter reads 0, saved as 1") << "x" << "x" << "NumGalaxy=1";
        // The 5 is refused because the field already holds its one character. The 4 that remains
        // is then saved as 5, which is the rounding and not the key that was typed.
        QTest::newRow("only one character can be typed") << "45" << "4" << "NumGalaxy=5";
    }
    void galaxyFieldTyping() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, saved);
        const INT_PTR result = RunDialog([&](HWND d) {
            // Tab into the field selects its text, so typing replaces it.
            Key(d, Qt::Key_Tab);
            Key(d, Qt::Key_Tab);
            QCOMPARE(FocusedId(d), GalaxyFieldId);
            // QTest cannot type an empty string, so clearing is done by Backspace, which removes
            // the text that tabbing into the field selected.
            if (typed.isEmpty())
                Key(d, Qt::Key_Backspace);
            else
                QTest::keyClicks(Item<QLineEdit>(d, GalaxyFieldId), typed);
            QCOMPARE(Item<QLineEdit>(d, GalaxyFieldId)->text(), shown);
            ClickButton(d, IDOK);
        });
        QCOMPARE(result, INT_PTR{TRUE});
        QStringList expected = DefaultsSaved;
        // Index 3 is the NumGalaxy line; the other lines have to stay at their defaults.
        expected[3] = saved;
        QCOMPARE(Lines(ReadProfile()), expected);
    }

    // Scroll messages as the bar sends them, straight to the dialog.
    void speedBarStep_data() {
        // An empty profile column means that no file is written, so the dialog opens on Speed 20
        // with the thumb at 80.
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("high");  // the high 16 bits of wParam
        QTest::addColumn<int>("thumbBefore");
        QTest::addColumn<int>("speedAfter");
        QTest::addColumn<int>("thumbAfter");
        // 0 shows that a step which changes nothing leaves the bar alone; the counter was set back
        // to zero just before the steps.
        QTest::addColumn<int>("barCalls");  // SetScrollPos calls the step made
        const QByteArray none;
        const QByteArray at0 = "[Screen Saver.Cosmoria]\nSpeed=0\n";
        const QByteArray at95 = "[Screen Saver.Cosmoria]\nSpeed=95\n";
        const QByteArray at99 = "[Screen Saver.Cosmoria]\nSpeed=99\n";
        const QByteArray at150 = "[Screen Saver.Cosmoria]\nSpeed=150\n";
        // 65636 is 65536 + 100, so in 16 bits it leaves 100. The thumb would then belong at 0,
        // below the bar's lowest position, and shows at 1.
        const QByteArray wraps = "[Screen Saver.Cosmoria]\nSpeed=65636\n";  // loads as 100
        QTest::newRow("line left: one slower") << none << SB_LINELEFT << 0 << 80 << 21 << 79 << 1;
        QTest::newRow("line right: one faster") << none << SB_LINERIGHT << 0 << 80 << 19 << 81 << 1;
        // A page is ten positions: 80 - 10 = 70 on the bar, which is a speed of 100 - 70 = 30.
        QTest::newRow("page left: ten slower") << none << SB_PAGELEFT << 0 << 80 << 30 << 70 << 1;
        QTest::newRow("page right: ten faster") << none << SB_PAGERIGHT << 0 << 80 << 10 << 90 << 1;
        QTest::newRow("drop at 42") << none << SB_THUMBPOSITION << 42 << 80 << 58 << 42 << 1;
        // The thumb is held within 1 to 100, so scrolling leaves the speed between 0 and 99: a
        // drop at 0 becomes 1 and gives 99, a drop at 150 becomes 100 and gives 0.
        QTest::newRow("drop at 0 clamps to 1") << none << SB_THUMBPOSITION << 0 << 80 << 99 << 1 << 1;
        QTest::newRow("drop at 150 clamps to 100") << none << SB_THUMBPOSITION << 150 << 80 << 0 << 100 << 1;
        // 0xFFFB is -5 as a signed 16-bit number. Read as unsigned it would be 65531 and be held
        // at 100, the other end of the bar.
        QTest::newRow("drop at -5 (signed) clamps to 1") << none << SB_THUMBPOSITION << 0xFFFB << 80 << 99 << 1 << 1;
        QTest::newRow("drop where it stands changes nothing") << none << SB_THUMBPOSITION << 80 << 80 << 20 << 80 << 0;
        QTest::newRow("track is ignored") << none << SB_THUMBTRACK << 42 << 80 << 20 << 80 << 0;
        QTest::newRow("SB_LEFT is ignored") << none << SB_LEFT << 0 << 80 << 20 << 80 << 0;
        QTest::newRow("SB_RIGHT is ignored") << none << SB_RIGHT << 0 << 80 << 20 << 80 << 0;
        QTest::newRow("end of scroll is ignored") << none << SB_ENDSCROLL << 0 << 80 << 20 << 80 << 0;
        QTest::newRow("at 100 line right changes nothing") << at0 << SB_LINERIGHT << 0 << 100 << 0 << 100 << 0;
        QTest::newRow("at 100 page right changes nothing") << at0 << SB_PAGERIGHT << 0 << 100 << 0 << 100 << 0;
        QTest::newRow("at 5 page left gives 1") << at95 << SB_PAGELEFT << 0 << 5 << 99 << 1 << 1;
        QTest::newRow("at 1 line left changes nothing") << at99 << SB_LINELEFT << 0 << 1 << 99 << 1 << 0;
        // Speed 150 belongs at 100 - 150 = -50, outside the bar, so the thumb opens at 1. Even a
        // code that otherwise does nothing then brings the speed into range: position 1, speed 99,
        // and one call to set the bar.
        QTest::newRow("Speed 150: end of scroll sets 99") << at150 << SB_ENDSCROLL << 0 << 1 << 99 << 1 << 1;
        QTest::newRow("Speed 150: track sets 99") << at150 << SB_THUMBTRACK << 7 << 1 << 99 << 1 << 1;
        // One step right of -50 is -49, which is still held at 1. A step counted from the thumb as
        // shown would have given 2 and a speed of 98.
        QTest::newRow("Speed 150: line right still 99") << at150 << SB_LINERIGHT << 0 << 1 << 99 << 1 << 1;
        QTest::newRow("Speed 150: a drop goes where dropped") << at150 << SB_THUMBPOSITION << 30 << 1 << 70 << 30 << 1;
        QTest::newRow("Speed 65636 loads as 100: thumb at the left") << wraps << SB_LEFT << 0 << 1 << 99 << 1 << 1;
    }
    void speedBarStep() {
        QFETCH(QByteArray, profile);
        QFETCH(int, code);
        QFETCH(int, high);
        QFETCH(int, thumbBefore);
        QFETCH(int, speedAfter);
        QFETCH(int, thumbAfter);
        QFETCH(int, barCalls);
        if (!profile.isEmpty()) WriteProfile(profile);
        RunDialog([&](HWND d) {
            QCOMPARE(Bar(d)->value(), thumbBefore);
            // Packs the message as the bar does, code in the low word and position in the high
            // word. Going through WORD first keeps the bits of a negative or large number out of
            // the rest of wParam.
            const WPARAM wParam = static_cast<WORD>(code) | (static_cast<WPARAM>(static_cast<WORD>(high)) << 16);
            const LRESULT handled =
                SendMessageA(d, WM_HSCROLL, wParam, reinterpret_cast<LPARAM>(GetDlgItem(d, SpeedBarId)));
            // TRUE is expected for every code, including those that change nothing.
            QCOMPARE(handled, LRESULT{TRUE});
            // Scrolling changes SaverSettings at once, before OK. The profile is written later,
            // when OK saves.
            QCOMPARE(int(SaverSettings.Speed), speedAfter);
            QCOMPARE(Bar(d)->value(), thumbAfter);
            QCOMPARE(dialog_testing::Count().setScrollPos, long(barCalls));
            ClickButton(d, IDCANCEL);
        });
    }

    // What the bar sends for a person's keys and clicks, and where the speed ends up.
    void speedBarInput_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<std::vector<WORD>>("codes");
        QTest::addColumn<int>("speed");
        using C = std::vector<WORD>;
        // Each input gives its own code and then SB_ENDSCROLL, the same pair whether it came from
        // a key, an arrow or the trough.
        QTest::newRow("Left key") << "Left" << C{SB_LINELEFT, SB_ENDSCROLL} << 21;
        QTest::newRow("Up key") << "Up" << C{SB_LINELEFT, SB_ENDSCROLL} << 21;
        QTest::newRow("Right key") << "Right" << C{SB_LINERIGHT, SB_ENDSCROLL} << 19;
        QTest::newRow("Down key") << "Down" << C{SB_LINERIGHT, SB_ENDSCROLL} << 19;
        QTest::newRow("PageUp key") << "PageUp" << C{SB_PAGELEFT, SB_ENDSCROLL} << 30;
        QTest::newRow("PageDown key") << "PageDown" << C{SB_PAGERIGHT, SB_ENDSCROLL} << 10;
        // The bar reports Home and End, but the procedure does not act on SB_LEFT and SB_RIGHT, so
        // the speed stays at 20 while the codes are still heard.
        QTest::newRow("Home key: sent, ignored") << "Home" << C{SB_LEFT, SB_ENDSCROLL} << 20;
        QTest::newRow("End key: sent, ignored") << "End" << C{SB_RIGHT, SB_ENDSCROLL} << 20;
        QTest::newRow("left arrow clicked") << "left arrow" << C{SB_LINELEFT, SB_ENDSCROLL} << 21;
        QTest::newRow("right arrow clicked") << "right arrow" << C{SB_LINERIGHT, SB_ENDSCROLL} << 19;
        QTest::newRow("trough left of the thumb") << "left trough" << C{SB_PAGELEFT, SB_ENDSCROLL} << 30;
        QTest::newRow("trough right of the thumb") << "right trough" << C{SB_PAGERIGHT, SB_ENDSCROLL} << 10;
        QTest::newRow("right button does nothing") << "right button" << C{} << 20;
        QTest::newRow("the wheel does nothing") << "wheel" << C{} << 20;
    }
    void speedBarInput() {
        QFETCH(QString, input);
        QFETCH(std::vector<WORD>, codes);
        QFETCH(int, speed);
        RunDialog([&](HWND d) {
            QScrollBar* bar = Bar(d);
            const QMap<QString, Qt::Key> keys = {{"Left", Qt::Key_Left},     {"Up", Qt::Key_Up},
                                                 {"Right", Qt::Key_Right},   {"Down", Qt::Key_Down},
                                                 {"PageUp", Qt::Key_PageUp}, {"PageDown", Qt::Key_PageDown},
                                                 {"Home", Qt::Key_Home},     {"End", Qt::Key_End}};
            // Measured before any input, while the thumb still stands at 80. The trough clicks
            // below are placed relative to this rectangle.
            const QRect thumb = BarPart(bar, QStyle::SC_ScrollBarSlider);
            if (keys.contains(input)) {
                // No Tab is needed first, because the dialog opens with the focus on the speed
                // bar.
                Key(d, keys[input]);
            } else if (input == "left arrow") {
                QTest::mouseClick(bar, Qt::LeftButton, {}, BarPart(bar, QStyle::SC_ScrollBarSubLine).center());
            } else if (input == "right arrow") {
                QTest::mouseClick(bar, Qt::LeftButton, {}, BarPart(bar, QStyle::SC_ScrollBarAddLine).center());
            } else if (input == "left trough") {
                QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(thumb.left() - 10, thumb.center().y()));
            } else if (input == "right trough") {
                // With the thumb at 80 of 100 there is less trough on the right than on the left,
                // so this click stays closer to the thumb than the 10 pixels used on the other
                // side.
                QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(thumb.right() + 4, thumb.center().y()));
            } else if (input == "right button") {
                QTest::mouseClick(bar, Qt::RightButton, {}, BarPart(bar, QStyle::SC_ScrollBarSubLine).center());
            } else {
                // An angle delta of 120 is one notch of an ordinary wheel. The event is built by
                // hand and sent straight to the bar, which has to swallow it or pass it on without
                // scrolling.
                QWheelEvent wheel(QPointF(thumb.center()), bar->mapToGlobal(QPointF(thumb.center())), QPoint(),
                                  QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(bar, &wheel);
            }
            QCOMPARE(ScrollCodes(), codes);
            // lParam has to be the bar's handle, as that is how a procedure can tell the scroll
            // messages of a control from others.
            for (const Message& m : Messages())
                if (m.message == WM_HSCROLL)
                    QCOMPARE(m.lParam, reinterpret_cast<LPARAM>(GetDlgItem(d, SpeedBarId)));
            QCOMPARE(int(SaverSettings.Speed), speed);
            // Holds here because each row ends with a speed between 0 and 99, so the thumb is not
            // being held at the lower end of the bar.
            QCOMPARE(Bar(d)->value(), 100 - speed);
            ClickButton(d, IDCANCEL);
        });
    }

    // Follows one drag through its messages: tracking while the button is down, which the
    // procedure ignores, then the drop, which it obeys. The thumb therefore moves when the button
    // is released and not under the pointer.
    void speedBarDrag() {
        RunDialog([&](HWND d) {
            QScrollBar* bar = Bar(d);
            const QRect thumb = BarPart(bar, QStyle::SC_ScrollBarSlider);
            const QRect groove = BarPart(bar, QStyle::SC_ScrollBarGroove);
            const int y = thumb.center().y();
            QTest::mousePress(bar, Qt::LeftButton, {}, thumb.center());
            // Halfway to the left end, then past it: the thumb stays where the program put it.
            QTest::mouseMove(bar, QPoint((groove.left() + thumb.center().x()) / 2, y));
            QCOMPARE(bar->value(), 80);
            // 40 pixels beyond the groove is further than the thumb can go, so the reported
            // position has to be held at the bar's minimum of 1.
            QTest::mouseMove(bar, QPoint(groove.left() - 40, y));
            QCOMPARE(bar->value(), 80);
            QCOMPARE(int(SaverSettings.Speed), 20);
            QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(groove.left() - 40, y));
            std::vector<Message> scrolls;
            for (const Message& m : Messages())
                if (m.message == WM_HSCROLL) scrolls.push_back(m);
            // Two moves, one drop and one end of scroll. The press itself sends nothing, since the
            // pointer was on the thumb.
            QCOMPARE(scrolls.size(), size_t{4});
            QCOMPARE(LOWORD(scrolls[0].wParam), WORD{SB_THUMBTRACK});
            // Checked as a range and not as a number: the position between the ends depends on the
            // pixel widths that the style gives the groove and the thumb.
            const int halfway = HIWORD(scrolls[0].wParam);
            QVERIFY2(halfway > 1 && halfway < 80, qPrintable(QString::number(halfway)));
            QCOMPARE(LOWORD(scrolls[1].wParam), WORD{SB_THUMBTRACK});
            QCOMPARE(HIWORD(scrolls[1].wParam), WORD{1});
            QCOMPARE(LOWORD(scrolls[2].wParam), WORD{SB_THUMBPOSITION});
            QCOMPARE(HIWORD(scrolls[2].wParam), WORD{1});
            QCOMPARE(LOWORD(scrolls[3].wParam), WORD{SB_ENDSCROLL});
            // The drop moved it, through SetScrollPos.
            QCOMPARE(bar->value(), 1);
            QCOMPARE(int(SaverSettings.Speed), 99);
            ClickButton(d, IDOK);
        });
        QVERIFY(OurSection(ReadProfile()).contains("Speed=99"));
    }

    void heldArrowRepeatsUntilReleased() {
        RunDialog([&](HWND d) {
            QScrollBar* bar = Bar(d);
            // A press without a release, so that the bar's own repeat timer goes on sending steps
            // while qWaitFor runs the event loop below.
            QTest::mousePress(bar, Qt::LeftButton, {}, BarPart(bar, QStyle::SC_ScrollBarSubLine).center());
            // Held until it has repeated (after the repeat's delay), however busy the machine.
            QVERIFY(QTest::qWaitFor([] { return ScrollCodes().size() >= 3; }, 10000));
            QTest::mouseRelease(bar, Qt::LeftButton, {}, BarPart(bar, QStyle::SC_ScrollBarSubLine).center());
            const std::vector<WORD> codes = ScrollCodes();
            QVERIFY2(codes.size() >= 4, qPrintable(QString::number(codes.size())));
            // The bound is written as i + 1 < size so that it leaves out the last code, which is
            // the end of scroll, and does not underflow on an empty list.
            for (size_t i = 0; i + 1 < codes.size(); ++i) QCOMPARE(codes[i], WORD{SB_LINELEFT});
            QCOMPARE(codes.back(), WORD{SB_ENDSCROLL});
            // Every code but the last moved the thumb by one, however many there were: with four
            // codes the thumb stands at 80 - 3 = 77.
            QCOMPARE(bar->value(), 80 - int(codes.size() - 1));
            ClickButton(d, IDCANCEL);
        });
    }

    void heldTroughPagesUntilTheThumbReachesThePointer() {
        RunDialog([&](HWND d) {
            QScrollBar* bar = Bar(d);
            const QRect groove = BarPart(bar, QStyle::SC_ScrollBarGroove);
            // Three pixels inside the left end, far from the thumb at 80, so that several pages
            // are needed before the thumb gets there.
            const QPoint at(groove.left() + 3, groove.center().y());
            QTest::mousePress(bar, Qt::LeftButton, {}, at);
            // Held until the thumb has paged to the pointer, however busy the machine.
            QVERIFY(QTest::qWaitFor(
                [&] { return BarPart(bar, QStyle::SC_ScrollBarSlider).contains(at) || bar->value() == 1; }, 10000));
            QTest::mouseRelease(bar, Qt::LeftButton, {}, at);
            const std::vector<WORD> codes = ScrollCodes();
            // 80 -> 70 -> ... until the thumb covers the pointer near the left end.
            QVERIFY2(codes.size() >= 4, qPrintable(QString::number(codes.size())));
            for (size_t i = 0; i + 1 < codes.size(); ++i) QCOMPARE(codes[i], WORD{SB_PAGELEFT});
            QCOMPARE(codes.back(), WORD{SB_ENDSCROLL});
            // Paging has to stop at the pointer and not run on while the button is held. Position
            // 1 is accepted too, as the thumb can go no further even if its edge misses the point.
            QVERIFY2(BarPart(bar, QStyle::SC_ScrollBarSlider).contains(at) || bar->value() == 1,
                     qPrintable(QString::number(bar->value())));
            // Below 30 takes at least six pages of ten, from 80 to 20, so a bar that stopped early
            // would be caught.
            QVERIFY(bar->value() < 30);
            ClickButton(d, IDCANCEL);
        });
    }

    void cancelLeavesTheProfileAsItWas_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("existing");
        QTest::newRow("Cancel button") << "cancel" << true;
        QTest::newRow("Escape key") << "escape" << true;
        QTest::newRow("close box") << "close" << true;
        QTest::newRow("Enter on the focused Cancel button") << "enter on cancel" << true;
        QTest::newRow("Escape with no profile yet") << "escape" << false;
    }
    void cancelLeavesTheProfileAsItWas() {
        QFETCH(QString, way);
        QFETCH(bool, existing);
        // Carries a comment, CRLF line ends, blanks around an equals sign and a foreign section,
        // details that a rewrite would probably tidy away. The test compares bytes, so Cancel must
        // not write even the same values again.
        const QByteArray before = "; kept by hand\r\n[Screen Saver.Cosmoria]\r\nSpeed = 40\r\nRandom=1\r\n"
                                  "\r\n[Other]\r\nKey=Value\r\n";
        if (existing) WriteProfile(before);
        const INT_PTR result = RunDialog([&](HWND d) {
            Key(d, Qt::Key_Right);                   // the thumb moves: Speed 39
            Key(d, Qt::Key_Tab);
            Key(d, Qt::Key_Space);                   // Random off
            Key(d, Qt::Key_Tab);
            QTest::keyClicks(Item<QLineEdit>(d, GalaxyFieldId), "5");
            ClickBox(d, WrapBoxId);
            // One step faster than where the dialog started: 40 becomes 39 with the profile above,
            // and the default 20 becomes 19 without one. It shows that there really are changes
            // for Cancel to discard.
            QCOMPARE(int(SaverSettings.Speed), existing ? 39 : 19);
            QVERIFY(!Item<QCheckBox>(d, RandomBoxId)->isChecked());
            QVERIFY(Item<QCheckBox>(d, WrapBoxId)->isChecked());
            if (way == "cancel") {
                ClickButton(d, IDCANCEL);
            } else if (way == "escape") {
                Key(d, Qt::Key_Escape);
            } else if (way == "close") {
                DialogWidget(d)->close();
            } else {
                // The focus is moved first so that Enter presses Cancel. With the focus elsewhere,
                // as on a check box, Enter would press OK.
                Item<QPushButton>(d, IDCANCEL)->setFocus(Qt::TabFocusReason);
                Key(d, Qt::Key_Return);
            }
        });
        QCOMPARE(result, INT_PTR{FALSE});
        if (existing)
            QCOMPARE(ReadProfile(), before);
        else
            QVERIFY2(!QFile::exists(ProfilePath()), "a profile was written");
        QVERIFY(!Commands().empty());
        // The last command and not the only one, because the check boxes changed above sent theirs
        // first. All four ways of leaving must reach the procedure as IDCANCEL.
        QCOMPARE(Commands().back(), WORD{IDCANCEL});
    }

    void defaultsRestoreTheControls_data() {
        QTest::addColumn<bool>("thenOk");
        QTest::newRow("then Cancel saves nothing") << false;
        QTest::newRow("then OK saves the defaults") << true;
    }
    void defaultsRestoreTheControls() {
        QFETCH(bool, thenOk);
        // Every value differs from its default, so a control that Defaults forgot to restore would
        // show. The keys stand in the order of DefaultsSaved, which lets the saved file be
        // compared line by line.
        const QByteArray before = "[Screen Saver.Cosmoria]\nSpeed=55\nRandom=0\nNumGalaxy=7\nStarSize=5\n"
                                  "Wrap=1\nErase=1\nCls=0\n";
        WriteProfile(before);
        const INT_PTR result = RunDialog([&](HWND d) {
            QCOMPARE(Item<QLineEdit>(d, GalaxyFieldId)->text(), QStringLiteral("7"));
            QVERIFY(!Item<QCheckBox>(d, RandomBoxId)->isChecked());
            QVERIFY(Item<QCheckBox>(d, WrapBoxId)->isChecked());
            QVERIFY(Item<QCheckBox>(d, TrailsBoxId)->isChecked());
            QVERIFY(!Item<QCheckBox>(d, ClearScreenBoxId)->isChecked());
            QCOMPARE(Bar(d)->value(), 45);
            ClickButton(d, DefaultsButtonId);
            QCOMPARE(Item<QLineEdit>(d, GalaxyFieldId)->text(), QStringLiteral("3"));
            QVERIFY(Item<QCheckBox>(d, RandomBoxId)->isChecked());
            QVERIFY(!Item<QCheckBox>(d, WrapBoxId)->isChecked());
            QVERIFY(!Item<QCheckBox>(d, TrailsBoxId)->isChecked());
            QVERIFY(Item<QCheckBox>(d, ClearScreenBoxId)->isChecked());
            QCOMPARE(Bar(d)->value(), 80);
            QCOMPARE(int(SaverSettings.Speed), 20);
            // The star size has no visible control, so the reset can be seen in SaverSettings
            // alone.
            QCOMPARE(SaverSettings.StarSize, 1);
            QCOMPARE(ReadProfile(), before);  // nothing saved yet
            ClickButton(d, thenOk ? IDOK : IDCANCEL);
        });
        // TRUE when OK was pressed and FALSE after Cancel, in step with what the profile must hold
        // below.
        QCOMPARE(result, INT_PTR{thenOk});
        if (thenOk)
            QCOMPARE(Lines(ReadProfile()), DefaultsSaved);
        else
            QCOMPARE(ReadProfile(), before);
    }

    // A save that fails must not pass for one: the user is told, and the dialog stays open.
    void aFailedSaveIsToldAndTheDialogStaysOpen() {
        // A plain file under the folder's name keeps the folder from being made, so the save fails
        // with no failure switch needed.
        QFile blocker(config->path() + QStringLiteral("/cosmoria"));  // a file where the folder goes
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const INT_PTR result = RunDialog([&](HWND d) {
            Key(d, Qt::Key_Right);
            ClickButton(d, IDOK);
            // The same handle must still be the running dialog: a failed save may neither end it
            // nor open another.
            QCOMPARE(CurrentDialog(), d);
            QVERIFY(DialogWidget(d)->isVisible());
            // The offscreen platform records message boxes in a list, so the test can read the
            // text and the owner without anyone to press OK.
            QCOMPARE(OffscreenMessageBoxes().size(), size_t{1});
            const MessageBoxRecord& box = OffscreenMessageBoxes().front();
            QCOMPARE(box.owner, d);
            QCOMPARE(box.text, std::string("The settings could not be saved in control.ini."));
            QCOMPARE(box.caption, std::string("Cosmoria"));
            // Once the folder can be made, OK saves and ends the dialog.
            QVERIFY(QFile::remove(config->path() + QStringLiteral("/cosmoria")));
            ClickButton(d, IDOK);
        });
        QCOMPARE(result, INT_PTR{TRUE});
        // Still the one box of the first attempt; the save that worked tells the user nothing.
        QCOMPARE(OffscreenMessageBoxes().size(), size_t{1});
        QStringList expected = DefaultsSaved;
        // Right was pressed before the first OK, so 19 in the file shows that the failed attempt
        // did not lose the change.
        expected[1] = "Speed=19";
        QCOMPARE(Lines(ReadProfile()), expected);
    }

    // OK passes for saved only when the save's own commit wrote the file: a file that happens to
    // hold the same values already does not make a failed commit a success.
    void okIsToldUnlessItsOwnCommitWroteTheValues() {
        using platform_testing::FailAfter;
        using platform_testing::Switches;
        const QByteArray defaults = DefaultsSaved.join(QLatin1Char('\n')).toLatin1() + '\n';
        // The pointer to member names the failure switch that a case sets, so one loop can run
        // cases which stop the commit at different places.
        const struct {
            FailAfter Switches::*stop;
            QByteArray before;  // empty: no profile
            const char* why;
        } cases[] = {
            {&Switches::profileLock, defaults, "the file held the defaults, but the commit never had the lock"},
            {&Switches::profileRename, QByteArray(), "the commit stopped before its rename"},
        };
        for (const auto& c : cases) {
            // init runs once for the whole function, so the loop has to reset for itself. The
            // previous case's switch would otherwise stay set, and the count of exactly one
            // message box in each case needs a fresh list.
            platform_testing::Reset();
            QFile::remove(ProfilePath());
            if (!c.before.isEmpty()) WriteProfile(c.before);
            (platform_testing::Fail().*c.stop).remaining = 0;
            // The switch set just above is at 0, so the save meets its failure at the first try,
            // when OK is pressed.
            const INT_PTR result = RunDialog([&](HWND d) {
                ClickButton(d, IDOK);
                QVERIFY2(CurrentDialog() == d, c.why);
                QVERIFY2(OffscreenMessageBoxes().size() == 1, c.why);
                // Leaves by Cancel, since OK cannot succeed here. The result must then be FALSE,
                // which also shows that the failed OK left no result behind.
                ClickButton(d, IDCANCEL);
            });
            QVERIFY2(result == INT_PTR{FALSE}, c.why);
            // The bytes have to be as they were. In the case without a profile both sides are
            // empty, as ReadProfile gives empty bytes for a missing file.
            QCOMPARE(ReadProfile(), c.before);
        }
    }

    // A profile that another program keeps rewriting while OK saves is never replaced by a text
    // read half-way: the save fails, the user is told, and OK once it has stopped keeps what
    // that program wrote.
    void aProfileRewrittenUnderEverySaveIsToldNotSaved() {
        WriteProfile("[Screen Saver.Cosmoria]\nSpeed=40\n");
        // From here each check that a save makes before its rename finds the file changed again,
        // so trying again within the same save cannot help.
        platform_testing::Fail().profileBeforeCheck = RewriteInPlace;
        const INT_PTR result = RunDialog([&](HWND d) {
            ClickButton(d, IDOK);
            QCOMPARE(CurrentDialog(), d);
            QCOMPARE(OffscreenMessageBoxes().size(), size_t{1});
            QCOMPARE(OffscreenMessageBoxes().front().text, std::string("The settings could not be saved in control.ini."));
            // The file holds the other program's text and nothing of ours, so the failed save did
            // not replace it.
            QCOMPARE(ReadProfile(), QByteArray(OtherProgramsText));
            // The other program falls silent, and the same dialog then saves on the second OK.
            platform_testing::Fail().profileBeforeCheck = nullptr;
            ClickButton(d, IDOK);
        });
        QCOMPARE(result, INT_PTR{TRUE});
        QCOMPARE(OffscreenMessageBoxes().size(), size_t{1});
        const QByteArray saved = ReadProfile();
        QVERIFY2(saved.startsWith(OtherProgramsText), saved.constData());
        // The rewrite removed this line from the file, so Speed=40 must come from the settings
        // that the dialog loaded when it opened.
        QVERIFY2(OurSection(saved).contains("Speed=40"), saved.constData());
    }

    void twoDigitCountShowsWhole() {
        WriteProfile("[Screen Saver.Cosmoria]\nNumGalaxy=12\nRandom=0\n");
        RunDialog([&](HWND d) {
            QLineEdit* field = Item<QLineEdit>(d, GalaxyFieldId);
            QCOMPARE(field->text(), QStringLiteral("12"));
            // Both digits fit the field's visible width: nothing is scrolled out of sight.
            QStyleOptionFrame option;
            option.initFrom(field);
            // The option is filled by hand, as in BarPart. Without the frame's width the contents
            // rectangle would come out too wide and the check too easy.
            option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
            const QRect contents = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
            QVERIFY2(field->fontMetrics().horizontalAdvance(field->text()) <= contents.width() - 2,
                     qPrintable(QStringLiteral("%1 px of text in %2 px")
                                    .arg(field->fontMetrics().horizontalAdvance(field->text()))
                                    .arg(contents.width())));
            // The limit of one character governs typing only: no third digit, but the text may
            // shrink.
            field->setFocus(Qt::MouseFocusReason);
            // Puts the cursor after the text with nothing selected. Were the 12 selected, as it is
            // after Tab, the typed 5 would replace it instead of being refused.
            field->end(false);
            QTest::keyClicks(field, "5");
            QCOMPARE(field->text(), QStringLiteral("12"));
            Key(d, Qt::Key_Backspace);
            QCOMPARE(field->text(), QStringLiteral("1"));
            // After Backspace one character is left, which is the limit again, so the 9 is refused
            // too and the odd 1 is saved as it stands.
            QTest::keyClicks(field, "9");
            QCOMPARE(field->text(), QStringLiteral("1"));
            ClickButton(d, IDOK);
        });
        QVERIFY(OurSection(ReadProfile()).contains("NumGalaxy=1"));
    }

    // Without touching the field, 12 is read in full and goes up to the next odd count. Had the
    // typing limit cut it to 1, the file would hold NumGalaxy=1.
    void twoDigitCountSavedAsItStands() {
        WriteProfile("[Screen Saver.Cosmoria]\nNumGalaxy=12\n");
        RunDialog([&](HWND d) { ClickButton(d, IDOK); });
        QVERIFY(OurSection(ReadProfile()).contains("NumGalaxy=13"));
    }

    void tabVisitsTheTabStopsInTemplateOrder() {
        RunDialog([&](HWND d) {
            // The stops after the speed bar, ending with the speed bar itself, so walking the list
            // is one full round. Wrap-Around is missing on purpose.
            const std::vector<int> forward = {RandomBoxId, GalaxyFieldId, TrailsBoxId, ClearScreenBoxId,
                                              IDOK,        IDCANCEL,      DefaultsButtonId, SpeedBarId};
            QCOMPARE(FocusedId(d), SpeedBarId);
            for (int id : forward) {
                Key(d, Qt::Key_Tab);
                QCOMPARE(FocusedId(d), id);
            }
            // Starts one entry in because the focus already stands on the last one, the speed bar.
            // The walk back goes from Defaults to Random, and one more step after the loop closes
            // the round.
            for (auto it = forward.rbegin() + 1; it != forward.rend(); ++it) {
                Key(d, Qt::Key_Backtab, Qt::ShiftModifier);
                QCOMPARE(FocusedId(d), *it);
            }
            Key(d, Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(FocusedId(d), SpeedBarId);
            // Wrap-Around is no tab stop, but a click gives it the focus.
            ClickBox(d, WrapBoxId);
            QCOMPARE(FocusedId(d), WrapBoxId);
            ClickButton(d, IDCANCEL);
        });
    }

    void mnemonicsMoveTheFocusPastTheGroupBox_data() {
        QTest::addColumn<Qt::Key>("letter");
        QTest::addColumn<int>("focused");
        QTest::newRow("Alt+S: Speed -> the speed bar") << Qt::Key_S << SpeedBarId;
        QTest::newRow("Alt+G: Galaxy Number -> Random") << Qt::Key_G << RandomBoxId;
        QTest::newRow("Alt+M: Miscellaneous -> Trails (Wrap-Around is no tab stop)") << Qt::Key_M << TrailsBoxId;
    }
    void mnemonicsMoveTheFocusPastTheGroupBox() {
        QFETCH(Qt::Key, letter);
        QFETCH(int, focused);
        RunDialog([&](HWND d) {
            // Starts from a control that is none of the expected targets, so each row has to show
            // a real move of the focus.
            Item<QPushButton>(d, DefaultsButtonId)->setFocus(Qt::TabFocusReason);
            QCOMPARE(FocusedId(d), int(DefaultsButtonId));
            Key(d, letter, Qt::AltModifier);
            QCOMPARE(FocusedId(d), focused);
            // A mnemonic of a group box moves the focus and presses nothing. The next two checks
            // confirm that no box was ticked or cleared on the way.
            QVERIFY(Commands().empty());
            QVERIFY(!Item<QCheckBox>(d, WrapBoxId)->isChecked());
            QVERIFY(Item<QCheckBox>(d, RandomBoxId)->isChecked());
            ClickButton(d, IDCANCEL);
        });
    }

    void boxesChangeThemselvesThenTellTheProcedure() {
        const INT_PTR result = RunDialog([&](HWND d) {
            ClickBox(d, WrapBoxId);
            ClickBox(d, TrailsBoxId);
            ClickBox(d, RandomBoxId);
            ClickBox(d, ClearScreenBoxId);
            const std::vector<WORD> expected = {WrapBoxId, TrailsBoxId, RandomBoxId, ClearScreenBoxId};
            // Each click sends one command, in the order of the clicks.
            QCOMPARE(Commands(), expected);
            for (const Message& m : Messages()) {
                if (m.message != WM_COMMAND) continue;
                QCOMPARE(HIWORD(m.wParam), WORD{0});  // BN_CLICKED
                QCOMPARE(m.lParam, reinterpret_cast<LPARAM>(GetDlgItem(d, LOWORD(m.wParam))));
                // By default Wrap-Around and Trails are off and the other two on, so after one
                // click each the first pair is on and the second off. The sample taken in
                // RecordingProc must already show the new state, not the old one.
                const bool nowOn = LOWORD(m.wParam) == WrapBoxId || LOWORD(m.wParam) == TrailsBoxId;
                QCOMPARE(m.checkedAtTheTime, UINT{nowOn});
            }
            ClickButton(d, IDOK);
        });
        QCOMPARE(result, INT_PTR{TRUE});
        // All four boxes are turned round from their defaults. Trails is stored under the key
        // Erase, and Clear Screen under Cls.
        QCOMPARE(OurSection(ReadProfile()),
                 QStringList({"Speed=20", "Random=0", "NumGalaxy=3", "StarSize=1", "Wrap=1", "Erase=1", "Cls=0"}));
    }

    void aSaveKeepsTheRestOfTheProfile() {
        // Our section has just two of the seven keys, in another order, and a key that the dialog
        // does not know, so the save has to change some lines, add others and leave one alone.
        const QByteArray before = "; written by hand\n[Desktop]\nWallpaper=stars.png\n\n"
                                  "[Screen Saver.Cosmoria]\nCls=0\nSpeed=50\nExtra=keep me\n\n"
                                  "[Another]\nKey=Value\n";
        WriteProfile(before);
        RunDialog([&](HWND d) {
            QCOMPARE(Bar(d)->value(), 50);
            QVERIFY(!Item<QCheckBox>(d, ClearScreenBoxId)->isChecked());
            ClickButton(d, IDOK);
        });
        const QByteArray after = ReadProfile();
        QCOMPARE(OtherLines(after), OtherLines(before));
        QStringList ours = OurSection(after);
        QVERIFY(ours.contains("Extra=keep me"));
        // Counts and does not merely look: a save that appended Speed or Cls instead of updating
        // the line already there would leave it twice.
        for (const char* line : {"Speed=50", "Random=1", "NumGalaxy=3", "StarSize=1", "Wrap=0", "Erase=0", "Cls=0"})
            QCOMPARE(ours.count(QString::fromLatin1(line)), 1);
        // The seven settings and Extra.
        QCOMPARE(ours.size(), 8);
    }

    // Each control of the template, in its order, becomes a widget of the matching kind with
    // the template's id, caption, place, size, visibility and tab stop.
    void controlsFollowTheTemplate() {
        const SaverModule& module = CurrentModule();
        const DialogResource* resource = nullptr;
        // The resource that the dialog was built from is found by the module's own template id, so
        // the expectations below follow the template and are not a second copy of it.
        for (size_t i = 0; i < module.dialogCount; ++i)
            if (module.dialogs[i].id == module.configDialog) resource = &module.dialogs[i];
        QVERIFY(resource != nullptr);
        RunDialog([&](HWND d) {
            const DialogBaseUnits base = BaseUnitsOf(d);
            // DejaVu Sans 8 pt stands in for the template's font where that is not installed; at
            // the offscreen platform's 96 dpi its units are 7 x 13.
            if (!QFontDatabase::hasFamily(QStringLiteral("MS Sans Serif"))) {
                QCOMPARE(QFontInfo(DialogWidget(d)->font()).family(), QStringLiteral("DejaVu Sans"));
                QCOMPARE(QFontInfo(DialogWidget(d)->font()).pointSize(), 8);
                QCOMPARE(base.x, 7);
                QCOMPARE(base.y, 13);
            }
            // Template units are quarters of the base width and eighths of the base height,
            // rounded to the nearest pixel. With a base of 7 by 13, a width of 10 units is 72 / 4
            // = 18 pixels and a height of 10 units is 134 / 8 = 16.
            QCOMPARE(DialogWidget(d)->size(),
                     QSize((resource->cx * base.x + 2) / 4, (resource->cy * base.y + 4) / 8));

            // The controls are the dialog's children in template order.
            std::vector<QWidget*> controls;
            // Child windows such as popups are left out, so the list matches the template's items
            // one to one by index.
            for (QObject* o : DialogWidget(d)->children())
                if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow()) controls.push_back(w);
            QCOMPARE(controls.size(), resource->itemCount);
            // The same rounding as above, written with both parts doubled: x = 10 with a base of 7
            // gives 144 / 8 = 18.
            auto px = [&](int x, int y) { return QPoint((x * base.x * 2 + 4) / 8, (y * base.y * 2 + 8) / 16); };
            for (size_t index = 0; index < resource->itemCount; ++index) {
                const DialogItemResource& item = resource->items[index];
                const QString where = QStringLiteral("control %1 (id %2)").arg(index).arg(item.id);
                const char* at = qPrintable(where);
                QWidget* w = controls[index];
                // Controls without an id cannot be looked up one by one and are matched by index
                // alone.
                if (item.id != NoControlId) QCOMPARE(DialogWidget(GetDlgItem(d, item.id)), w);
                // Both corners are converted and the size follows from them. With a base of 7, x =
                // 10 and cx = 10 run from pixel 18 to 35, a width of 17, where converting the
                // width alone would give 18. The point (1, 1) is taken off because a QRect made
                // from two points includes both.
                const QRect expected(px(item.x, item.y), px(item.x + item.cx, item.y + item.cy) - QPoint(1, 1));
                const QString caption = QString::fromLatin1(item.caption != nullptr ? item.caption : "");
                const DWORD buttonType = item.style & BS_TYPEMASK;
                const bool button = item.controlClass == ControlClass::Button;
                if (button && buttonType == BS_GROUPBOX) {
                    auto* group = qobject_cast<QGroupBox*>(w);
                    QVERIFY2(group != nullptr, at);
                    QCOMPARE(group->title(), caption);
                    QCOMPARE(w->geometry(), expected);
                } else if (item.controlClass == ControlClass::Static && (item.style & SS_TYPEMASK) == SS_ICON) {
                    // The icon control takes its icon's size at the template's corner.
                    auto* icon = qobject_cast<QLabel*>(w);
                    QVERIFY2(icon != nullptr, at);
                    QCOMPARE(w->geometry(), QRect(expected.topLeft(), QSize(32, 32)));
                    QCOMPARE(icon->pixmap().toImage(), ResourceIcon(item.imageId).pixmap(32, 32).toImage());
                } else if (item.controlClass == ControlClass::Static) {
                    auto* label = qobject_cast<QLabel*>(w);
                    QVERIFY2(label != nullptr, at);
                    QCOMPARE(label->text(), caption);
                    // Text runs on below the template's height if the stand-in font needs it.
                    QCOMPARE(w->pos(), expected.topLeft());
                    QCOMPARE(w->width(), expected.width());
                    QVERIFY2(w->height() >= expected.height() && w->height() <= expected.height() + 4, at);
                    // Every line fits the width: the label wraps nowhere else.
                    for (const QString& line : caption.split(QLatin1Char('\n')))
                        QVERIFY2(w->fontMetrics().horizontalAdvance(line) <= w->width(), at);
                    // One line of text for each newline in the caption and one more, so a caption
                    // of two lines needs twice the font's height.
                    QVERIFY2(w->height() >= (caption.count(QLatin1Char('\n')) + 1) * w->fontMetrics().height(), at);
                } else if (button && buttonType == BS_AUTOCHECKBOX) {
                    auto* box = qobject_cast<QCheckBox*>(w);
                    QVERIFY2(box != nullptr, at);
                    QCOMPARE(box->text(), caption);
                    // The style's box may be a pixel taller than the template allows.
                    QCOMPARE(w->x(), expected.x());
                    QCOMPARE(w->width(), expected.width());
                    // The height may differ by a little, so the centre is compared instead of the
                    // top edge, and one pixel is allowed for rounding.
                    QVERIFY2(std::abs(w->geometry().center().y() - expected.center().y()) <= 1, at);
                    QVERIFY2(w->height() <= expected.height() + 2, at);
                    // The caption fits where the style draws it, beside the box.
                    QStyleOptionButton option;
                    option.initFrom(box);
                    option.text = box->text();
                    const QRect room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
                    QVERIFY2(box->fontMetrics().horizontalAdvance(box->text()) <= room.width(), at);
                } else if (button) {
                    auto* push = qobject_cast<QPushButton*>(w);
                    QVERIFY2(push != nullptr, at);
                    QCOMPARE(push->text(), caption);
                    QCOMPARE(push->isDefault(), buttonType == BS_DEFPUSHBUTTON);
                    // Leaves 8 pixels beyond the caption for the button's frame.
                    QVERIFY2(push->fontMetrics().horizontalAdvance(push->text()) + 8 <= w->width(), at);
                    QCOMPARE(w->geometry(), expected);
                } else if (item.controlClass == ControlClass::ScrollBar) {
                    QVERIFY2(qobject_cast<QScrollBar*>(w) != nullptr, at);
                    QCOMPARE(w->geometry(), expected);
                } else {
                    QVERIFY2(qobject_cast<QLineEdit*>(w) != nullptr, at);
                    QCOMPARE(w->geometry(), expected);
                }
                // isHidden tells whether the control itself was hidden, whatever the state of the
                // dialog around it, which is what the template's visible bit decides.
                QCOMPARE(w->isHidden(), (item.style & WS_VISIBLE) == 0);
                QCOMPARE((w->focusPolicy() & Qt::TabFocus) != 0, (item.style & WS_TABSTOP) != 0);
            }
            ClickButton(d, IDCANCEL);
        });
    }

    // What the user meets, in template order: the controls shown, each as its kind and caption,
    // under the ids the procedure looks for (-1: none; labels by their first word); the
    // star-size field and its label hidden.
    void theDialogShowsItsControlsUnderTheirIds() {
        RunDialog([&](HWND d) {
            // Describes one widget as its id, its kind and its caption, so that a mismatch prints
            // as readable text.
            auto seen = [&](QWidget* w) {
                QString text;
                if (auto* g = qobject_cast<QGroupBox*>(w)) text = "group " + g->title();
                else if (auto* c = qobject_cast<QCheckBox*>(w)) text = "check " + c->text();
                else if (auto* b = qobject_cast<QPushButton*>(w)) text = "button " + b->text();
                else if (qobject_cast<QScrollBar*>(w)) text = "scroll";
                else if (qobject_cast<QLineEdit*>(w)) text = "edit";
                else if (auto* l = qobject_cast<QLabel*>(w)) text = l->pixmap().isNull() ? "label " + l->text().section('\n', 0, 0).section(' ', 0, 0) : "icon";
                // Ids are found by looking up each known id and comparing the widget, so a control
                // under the wrong id shows as that id, and one under none as -1.
                int id = -1;
                for (int candidate : {SpeedBarId, RandomBoxId, GalaxyFieldId, WrapBoxId, TrailsBoxId, ClearScreenBoxId,
                                      ProgramIconId, IDOK, IDCANCEL, DefaultsButtonId, StarSizeFieldId})
                    if (DialogWidget(GetDlgItem(d, candidate)) == w) id = candidate;
                return QStringLiteral("%1 %2").arg(id).arg(text);
            };
            QStringList shown, hidden;
            for (QObject* o : DialogWidget(d)->children())
                if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow()) (w->isHidden() ? hidden : shown) << seen(w);
            const QStringList expectShown = {
                "-1 group &Speed", "-1 label Slower", "-1 label Faster", QStringLiteral("%1 scroll").arg(SpeedBarId),
                "-1 group &Galaxy Number", QStringLiteral("%1 check Random").arg(RandomBoxId),
                QStringLiteral("%1 edit").arg(GalaxyFieldId), "-1 group &Miscellaneous",
                QStringLiteral("%1 check Wrap-Around").arg(WrapBoxId), QStringLiteral("%1 check Trails").arg(TrailsBoxId),
                QStringLiteral("%1 check Clear Screen").arg(ClearScreenBoxId), QStringLiteral("%1 icon").arg(ProgramIconId),
                "-1 label Cosmoria", QStringLiteral("%1 button OK").arg(IDOK),
                QStringLiteral("%1 button Cancel").arg(IDCANCEL), QStringLiteral("%1 button Defaults").arg(DefaultsButtonId)};
            QCOMPARE(shown, expectShown);
            QCOMPARE(hidden, QStringList({QStringLiteral("%1 edit").arg(StarSizeFieldId), "-1 label Star"}));
            ClickButton(d, IDCANCEL);
        });
    }

    // No two controls overlap, except a group box and what it holds, and each group box holds
    // the controls the user reads as its own.
    void nothingOverlapsAndGroupsHoldTheirControls() {
        RunDialog([&](HWND d) {
            QWidget* dialog = DialogWidget(d);
            // Group boxes are kept apart because they are meant to overlap what they hold. Hidden
            // controls are skipped: the star-size field and its label take no room that the user
            // could see.
            std::vector<QWidget*> shown;
            std::vector<QGroupBox*> groups;
            for (QObject* o : dialog->children()) {
                auto* w = qobject_cast<QWidget*>(o);
                if (w == nullptr || w->isWindow() || w->isHidden()) continue;
                if (auto* g = qobject_cast<QGroupBox*>(w))
                    groups.push_back(g);
                else
                    shown.push_back(w);
            }
            QCOMPARE(groups.size(), size_t{3});
            for (QWidget* w : shown) QVERIFY(dialog->rect().contains(w->geometry()));
            for (size_t i = 0; i < shown.size(); ++i)
                for (size_t j = i + 1; j < shown.size(); ++j)
                    QVERIFY2(!shown[i]->geometry().intersects(shown[j]->geometry()),
                             qPrintable(QStringLiteral("controls %1 and %2 overlap").arg(i).arg(j)));
            // The first number is the place among the group boxes in template order: Speed, Galaxy
            // Number, Miscellaneous.
            const std::vector<std::pair<int, std::vector<int>>> held = {
                {0, {SpeedBarId}}, {1, {RandomBoxId, GalaxyFieldId}}, {2, {WrapBoxId, TrailsBoxId, ClearScreenBoxId}}};
            for (const auto& [group, ids] : held)
                for (int id : ids)
                    QVERIFY2(groups[group]->geometry().contains(DialogWidget(GetDlgItem(d, id))->geometry()),
                             qPrintable(QString::number(id)));
            // The group boxes themselves do not overlap one another, nor the buttons.
            for (size_t i = 0; i < groups.size(); ++i) {
                for (size_t j = i + 1; j < groups.size(); ++j)
                    QVERIFY(!groups[i]->geometry().intersects(groups[j]->geometry()));
                for (int id : {IDOK, IDCANCEL, DefaultsButtonId})
                    QVERIFY(!groups[i]->geometry().intersects(DialogWidget(GetDlgItem(d, id))->geometry()));
            }
            ClickButton(d, IDCANCEL);
        });
    }

    void theIconIsASmallPictureOfSixteenColours() {
        const QIcon icon = ResourceIcon(100);
        QVERIFY(!icon.isNull());
        // Brought to one pixel format so that pixel values and whole images can be compared. The
        // alpha is part of each value, so a transparent pixel counts as a colour of its own.
        const QImage image = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(32, 32));
        // A std::set: QSet's growth, inlined at link-time optimisation, draws a false warning.
        std::set<QRgb> colours;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) colours.insert(image.pixel(x, y));
        QVERIFY2(colours.size() <= 16, qPrintable(QString::number(static_cast<qulonglong>(colours.size()))));
        QVERIFY2(colours.size() >= 8, "hardly a picture");
        QVERIFY(ResourceIcon(101).isNull());
        RunDialog([&](HWND d) {
            QCOMPARE(DialogWidget(d)->windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32),
                     image);
            ClickButton(d, IDCANCEL);
        });
    }

    // The dialog calls on their own, on the live dialog.
    void getDlgItemIntReadsOnlyNumbers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isSigned");
        QTest::addColumn<uint>("value");
        QTest::addColumn<bool>("translated");
        QTest::newRow("empty") << "" << false << 0u << false;
        QTest::newRow("a digit") << "7" << false << 7u << true;
        QTest::newRow("leading blanks are skipped") << "  42" << false << 42u << true;
        QTest::newRow("a trailing letter spoils it") << "4a" << false << 0u << false;
        QTest::newRow("a blank after the digits spoils it") << "4 " << false << 0u << false;
        QTest::newRow("only blanks") << "   " << false << 0u << false;
        QTest::newRow("a letter") << "x" << false << 0u << false;
        QTest::newRow("a sign, unsigned") << "-3" << false << 0u << false;
        // The result is unsigned even for a signed read, so -3 comes back as its 32-bit pattern,
        // 4294967293.
        QTest::newRow("a sign, signed") << "-3" << true << uint(-3) << true;
        QTest::newRow("a plus is no digit") << "+3" << false << 0u << false;
        QTest::newRow("the largest unsigned") << "4294967295" << false << 4294967295u << true;
        QTest::newRow("past 32 bits") << "4294967296" << false << 0u << false;
        // 2147483648 is one more than a signed 32-bit number can hold, so the read fails, although
        // the same text would do as an unsigned one.
        QTest::newRow("past the signed range") << "2147483648" << true << 0u << false;
        QTest::newRow("the smallest signed") << "-2147483648" << true << 0x80000000u << true;
    }
    void getDlgItemIntReadsOnlyNumbers() {
        QFETCH(QString, text);
        QFETCH(bool, isSigned);
        QFETCH(uint, value);
        QFETCH(bool, translated);
        RunDialog([&](HWND d) {
            // Set by the program, so the limit of one typed character does not cut the longer
            // texts.
            Item<QLineEdit>(d, GalaxyFieldId)->setText(text);
            // Neither TRUE nor FALSE, so the comparison below fails if the call leaves the flag
            // unwritten.
            BOOL ok = -1;
            QCOMPARE(GetDlgItemInt(d, GalaxyFieldId, &ok, isSigned), value);
            QCOMPARE(ok, BOOL{translated});
            // The flag is optional: with a null pointer the value has to be the same.
            QCOMPARE(GetDlgItemInt(d, GalaxyFieldId, nullptr, isSigned), value);
            ClickButton(d, IDCANCEL);
        });
    }

    void dialogCallsOnControls() {
        RunDialog([&](HWND d) {
            QLineEdit* field = Item<QLineEdit>(d, GalaxyFieldId);
            QCOMPARE(SetDlgItemInt(d, GalaxyFieldId, 4294967295u, FALSE), TRUE);
            QCOMPARE(field->text(), QStringLiteral("4294967295"));  // past the typing limit, whole
            // The same 32 bits written as a signed number: 4294967295 becomes -1.
            QCOMPARE(SetDlgItemInt(d, GalaxyFieldId, 4294967295u, TRUE), TRUE);
            QCOMPARE(field->text(), QStringLiteral("-1"));
            QCOMPARE(SetDlgItemInt(d, 4242, 1, FALSE), FALSE);

            // Any non-zero check value ticks a two-state box.
            for (UINT check : {0u, 1u, 2u, 7u, 0xFFFFFFFFu, 0u}) {
                QCOMPARE(CheckDlgButton(d, WrapBoxId, check), TRUE);
                QCOMPARE(IsDlgButtonChecked(d, WrapBoxId), UINT{check != 0});
                QCOMPARE(Item<QCheckBox>(d, WrapBoxId)->isChecked(), check != 0);
            }
            // OK is a push button and has no check to set, so the call reports failure.
            QCOMPARE(CheckDlgButton(d, IDOK, 1), FALSE);
            QCOMPARE(IsDlgButtonChecked(d, 4242), UINT{0});
            QVERIFY(Commands().empty());  // the program's own changes send no commands

            HWND bar = GetDlgItem(d, SpeedBarId);
            // SetScrollPos returns the position before the call. 500 is held at the maximum of
            // 100, and the next call, which returns that 100, has its -3 held at the minimum of 1.
            QCOMPARE(SetScrollPos(bar, SB_CTL, 500, TRUE), 80);
            QCOMPARE(Bar(d)->value(), 100);
            QCOMPARE(SetScrollPos(bar, SB_CTL, -3, TRUE), 100);
            QCOMPARE(Bar(d)->value(), 1);
            // Only SB_CTL addresses a scroll bar control. With another bar kind, or a control that
            // is no scroll bar, the call returns 0 and the thumb stays at 1, as checked below.
            QCOMPARE(SetScrollPos(bar, 0 /* SB_HORZ */, 50, TRUE), 0);
            QCOMPARE(SetScrollPos(GetDlgItem(d, GalaxyFieldId), SB_CTL, 50, TRUE), 0);
            QCOMPARE(Bar(d)->value(), 1);
            QCOMPARE(SetScrollRange(bar, SB_CTL, 10, 20, FALSE), TRUE);
            QCOMPARE(Bar(d)->value(), 10);  // held inside the new range
            QCOMPARE(SetScrollRange(d, SB_CTL, 1, 2, FALSE), FALSE);
            QVERIFY(ScrollCodes().empty());  // nor does the program's moving of the thumb

            QVERIFY(GetDlgItem(d, 4242) == nullptr);
            QVERIFY(GetDlgItem(nullptr, GalaxyFieldId) == nullptr);
            QVERIFY(GetDlgItem(bar, GalaxyFieldId) == nullptr);  // a control is no dialog
            QCOMPARE(SendMessageA(nullptr, EM_LIMITTEXT, 1, 0), LRESULT{0});
            QCOMPARE(EndDialog(bar, 0), FALSE);
            // An id-less control is found by -1 (NoControlId): the first, the Speed group box.
            QCOMPARE(GetDlgItem(d, -1), GetDlgItem(d, NoControlId));
            auto* first = qobject_cast<QGroupBox*>(DialogWidget(GetDlgItem(d, -1)));
            QVERIFY(first != nullptr);
            QCOMPARE(first->title(), QStringLiteral("&Speed"));
            ClickButton(d, IDCANCEL);
        });
    }

    void limitTextGovernsTypingOnly() {
        RunDialog([&](HWND d) {
            QLineEdit* field = Item<QLineEdit>(d, GalaxyFieldId);
            field->setFocus(Qt::MouseFocusReason);
            field->clear();
            // Replaces the limit of one that the dialog set when it opened, so three of the five
            // typed digits get in.
            LimitEditText(d, GalaxyFieldId, 3);
            QTest::keyClicks(field, "12345");
            QCOMPARE(field->text(), QStringLiteral("123"));
            SendMessageA(GetDlgItem(d, GalaxyFieldId), EM_LIMITTEXT, 0, 0);  // 0 lifts the limit
            QTest::keyClicks(field, "45");
            QCOMPARE(field->text(), QStringLiteral("12345"));
            ClickButton(d, IDCANCEL);
        });
    }

    void endDialogDuringInitialisationEndsWithoutShowing() {
        // Static because a DLGPROC is a plain function pointer and its lambda cannot capture. It
        // starts as true so that only a WM_DESTROY received while the dialog is hidden can make
        // the last check pass.
        static bool shownAtDestroy = true;
        static int destroys = 0;
        destroys = 0;
        DLGPROC proc = [](HWND d, UINT message, WPARAM, LPARAM) -> BOOL {
            if (message == WM_INITDIALOG) {
                // Ends the dialog before it was ever shown. DialogBoxParamA must still return 42
                // and send exactly one WM_DESTROY.
                EndDialog(d, 42);
                return TRUE;
            }
            if (message == WM_DESTROY) {
                shownAtDestroy = DialogWidget(d)->isVisible();
                ++destroys;
            }
            return FALSE;
        };
        QCOMPARE(DialogBoxParamA(hMainInstance, MAKEINTRESOURCEA(2003), nullptr, proc, 0), INT_PTR{42});
        QCOMPARE(destroys, 1);
        QVERIFY(!shownAtDestroy);
        QVERIFY(CurrentDialog() == nullptr);
    }

    void unknownTemplatesAreRefused() {
        DLGPROC proc = [](HWND, UINT, WPARAM, LPARAM) -> BOOL { return FALSE; };
        QCOMPARE(DialogBoxParamA(hMainInstance, MAKEINTRESOURCEA(2004), nullptr, proc, 0), INT_PTR{-1});
        // A name that is neither a number resource nor "#" with digits finds no template. The next
        // line has the letter O in place of the zeros, so its number cannot be read either.
        QCOMPARE(DialogBoxParamA(hMainInstance, "SETTINGS", nullptr, proc, 0), INT_PTR{-1});
        QCOMPARE(DialogBoxParamA(hMainInstance, "#2OO3", nullptr, proc, 0), INT_PTR{-1});
        // "#2003" names the template by number.
        QTimer::singleShot(0, [] { EndDialog(CurrentDialog(), 5); });
        QCOMPARE(DialogBoxParamA(hMainInstance, "#2003", nullptr, proc, 0), INT_PTR{5});
    }

    // A procedure that ignores Cancel keeps the dialog open: only EndDialog ends it.
    void onlyEndDialogEndsIt() {
        static std::vector<WORD> heard;
        // The list outlives the call because it is static, so it is emptied first.
        heard.clear();
        DLGPROC proc = [](HWND, UINT message, WPARAM wParam, LPARAM) -> BOOL {
            if (message == WM_COMMAND) heard.push_back(LOWORD(wParam));
            // FALSE to every message leaves each one unhandled, so anything that closed the dialog
            // other than EndDialog would come from the dialog code itself.
            return FALSE;
        };
        QTimer::singleShot(0, [] {
            HWND d = CurrentDialog();
            QVERIFY(QTest::qWaitForWindowActive(DialogWidget(d)));
            QTest::keyClick(Window(d), Qt::Key_Escape);
            DialogWidget(d)->close();
            // Both attempts to leave have been made by now, and the window is still there.
            QVERIFY(DialogWidget(d)->isVisible());
            EndDialog(d, 9);
        });
        QCOMPARE(DialogBoxParamA(hMainInstance, MAKEINTRESOURCEA(2003), nullptr, proc, 0), INT_PTR{9});
        // Escape, then the close box (WM_CLOSE unanswered becomes IDCANCEL).
        QCOMPARE(heard, (std::vector<WORD>{IDCANCEL, IDCANCEL}));
    }
};

// Supplies main with a QApplication and runs the private slots as tests. The generated file
// included after it is needed because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_MAIN(DialogTest)
#include "dialog_test.moc"
