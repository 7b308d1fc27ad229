/*
 * Exercises the parameter dialog through a real, visible window, mostly with simulated clicks and
 * keystrokes, and checks its layout, its text handling and what it hands back. Values go in
 * through ShowParameter(), usually by way of open(); answers come back through two signals and a
 * message callback into m_accepted, m_picked and m_messages. QtTest runs init() before and
 * cleanup() after every data row, so no row inherits a window or a recorded answer from another. A
 * slot ending in _data fills the table that the slot of the same name reads by column name.
 */
#include "dialogs/DialogLayout.h"
#include "dialogs/KurboParameterForm.h"

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include <memory>

using kurbo::colour::FarbOption;
using kurbo::colour::OptionsForColorDepth;
using kurbo::dialogs::DialogFontFamily;
using kurbo::dialogs::KurboParameterForm;
using kurbo::dialogs::LabelTextFits;
using kurbo::dialogs::Twips;

// QTest::addColumn and QFETCH carry values as Qt meta types, so the enum has to be declared before
// it can be a column in colourOptions_data(). The macro specialises a Qt template and therefore
// has to stand at global scope.
Q_DECLARE_METATYPE(FarbOption)

namespace {

// One edit of a box: "para0" to "para4", "farbe0" or "farbe1", and the text typed into it.
struct Edit {
    // The last character is the index and the start picks the group; TestKurboParameterForm::box()
    // relies on this form.
    QString box;
    QString text;
};

} // namespace

// Stands outside the unnamed namespace because the macro needs global scope, and after Edit
// because the type must be complete here. ok_data() uses the list as a column.
Q_DECLARE_METATYPE(QList<Edit>)

class TestKurboParameterForm : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void window();
    void controls_data();
    void controls();
    void fonts();

    void defaultsShown_data();
    void defaultsShown();
    void showsThePendingSetNotTheCurrentRegion();
    void firstShowPlacesBesideMainWindow();
    void reopeningDiscardsEditsAndKeepsPosition();
    void refillWhileVisibleMovesFocusToOk();

    void focusSelectsWholeText_data();
    void focusSelectsWholeText();
    void comma_data();
    void comma();
    void displayFormOnLeaving_data();
    void displayFormOnLeaving();
    void enterOrder_data();
    void enterOrder();
    void enterOnButtons_data();
    void enterOnButtons();
    void colourBoxesClampedOnLeaving_data();
    void colourBoxesClampedOnLeaving();

    void ok_data();
    void ok();
    void okByKeyboardHandsBackOnce();
    void okKeepsOffsetInRangeWithoutLeavingTheBox_data();
    void okKeepsOffsetInRangeWithoutLeavingTheBox();
    void accessKeys();
    void refusalShowsPlainMessageBox();
    void cancelling_data();
    void cancelling();

    void colourOptions_data();
    void colourOptions();

private:
    // Turns a name such as "para3" into the line edit it stands for. Data rows name boxes by text
    // because the widgets do not exist yet when a table is filled.
    QLineEdit* box(const QString& name) const;
    // A form beside the main window whose answers the test records.
    KurboParameterForm* makeForm(QChar decimalSeparator);
    // Fills the form from m_shown, so a test that wants other values changes m_shown first.
    void open();
    // Replaces the whole text of the box and leaves the focus in it, so nothing that happens on
    // leaving has run yet.
    void typeInto(QLineEdit* target, const QString& text);
    // Moves the focus out with Tab. This is what makes the form rewrite or clamp the text of a
    // box.
    void leave(QLineEdit* target);

    // Owns the main window and, through Qt's parent relation, each form created with it as parent.
    std::unique_ptr<QWidget> m_main;
    // Not owned. It dangles from the moment m_main is reset until makeForm() supplies the next
    // form.
    KurboParameterForm* m_form = nullptr;
    // Refusal texts in the order they were raised, recorded in place of a message box.
    QStringList m_messages;
    // What the program hands the dialog: the defaults of a run that has just started.
    kurbo::io::ParameterSet m_shown{{-2.0, 1.2, -1.25, 1.25}, 100, 3, 10};
    // What the dialog handed back.
    QList<kurbo::io::ParameterSet> m_accepted;
    // Every option reported by farbOptionPicked, oldest first; the tests look at the last one.
    QList<FarbOption> m_picked;
};

void TestKurboParameterForm::init() {
    m_main = std::make_unique<QWidget>();
    m_main->setGeometry(60, 50, 400, 300);
    m_main->show();
    // A failed check in init() makes QtTest skip the test function, so no test works on a window
    // that never appeared.
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    m_messages.clear();
    m_accepted.clear();
    m_picked.clear();
    // Some tests change m_shown, for example its ImagMin, so the defaults are put back for each
    // row.
    m_shown = {{-2.0, 1.2, -1.25, 1.25}, 100, 3, 10};
    // The decimal comma is the usual case; tests for the decimal point build their own form.
    m_form = makeForm(QLatin1Char(','));
}

void TestKurboParameterForm::cleanup() {
    m_main.reset(); // the form goes with its parent
    m_form = nullptr;
}

// The caller has to store the result in m_form itself, since box() and open() work on that member.
// The recorders are attached before the form is shown, so no early answer is missed.
KurboParameterForm* TestKurboParameterForm::makeForm(QChar decimalSeparator) {
    auto* form = new KurboParameterForm(m_main.get(), decimalSeparator);
    // Without this replacement a refusal would open a modal message box and the test would wait in
    // it for a user.
    form->setMessageDisplay([this](const QString& text) { m_messages << text; });
    connect(form, &KurboParameterForm::accepted, this,
            [this](const kurbo::io::ParameterSet& values) { m_accepted << values; });
    connect(form, &KurboParameterForm::farbOptionPicked, this,
            [this](FarbOption option) { m_picked << option; });
    return form;
}

QLineEdit* TestKurboParameterForm::box(const QString& name) const {
    // "para4" gives 4 and "farbe1" gives 1. The name must not be empty, and any start other than
    // "para" is taken to mean a colour box.
    const int index = name.back().digitValue();
    return name.startsWith(QStringLiteral("para")) ? m_form->TextPara(index)
                                                   : m_form->TextFarbe(index);
}

// The menu command on a visible, active dialog, with the first paint done.
void TestKurboParameterForm::open() {
    // The checks below return only from this helper when they fail. The calling test still runs
    // on, although it is already marked as failed.
    m_form->ShowParameter(m_shown);
    QVERIFY(QTest::qWaitForWindowActive(m_form));
    // ShowParameter() leaves a focus move to the OK button pending. If a test clicked into a box
    // before that move had happened, the focus could be taken away again in the middle of typing.
    QTRY_VERIFY(!m_form->focusPending());
}

// As a user does it: click into the box, which selects its text, and type over it.
void TestKurboParameterForm::typeInto(QLineEdit* target, const QString& text) {
    QTest::mouseClick(target, Qt::LeftButton);
    QVERIFY(target->hasFocus());
    // Polls with the event loop running until the selection covers the text. Typing earlier would
    // insert into the old text instead of replacing it. A box that is already empty passes at
    // once, as both sides are empty.
    QTRY_COMPARE(target->selectedText(), target->text());
    // Sending no keys would leave the old text in place, so an empty text is produced by deleting
    // the selection.
    if (text.isEmpty())
        QTest::keyClick(target, Qt::Key_Delete);
    else
        QTest::keyClicks(target, text);
}

void TestKurboParameterForm::leave(QLineEdit* target) {
    QTest::keyClick(target, Qt::Key_Tab);
    // The focus has to have really moved; otherwise the texts compared afterwards would still be
    // the raw input.
    QVERIFY(!target->hasFocus());
}

void TestKurboParameterForm::window() {
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Kurbomännchen-Parameter"));
    const Qt::WindowFlags flags = m_form->windowFlags();
    // The flags combine one window type with several hints. The mask strips the hints, so that the
    // type can be compared exactly.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!m_form->isModal());
    // Sizes are given in twips, 1440 to the inch, and converted for the screen of this form. At 96
    // dots per inch a pixel is 15 twips, which would make 7470 by 4215 twips 498 by 281 pixels.
    // Minimum and maximum are equal, so the user cannot resize the dialog.
    const Twips tw = Twips::forWidget(m_form);
    QCOMPARE(m_form->minimumSize(), tw.size(7470, 4215));
    QCOMPARE(m_form->maximumSize(), tw.size(7470, 4215));
}

// Each rectangle holds left, top, width and height in twips, relative to the container, and not
// pixels. An empty container stands for the form itself. The control names are keys that
// controls() resolves, so a new row needs either a numbered name or an entry in its map.
void TestKurboParameterForm::controls_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<QString>("caption");

    QTest::newRow("Frame2") << "Frame2"
                            << "" << QRect(240, 120, 3855, 1095) << "Rechentiefe";
    // The ampersand marks the access key and is part of the stored text, so captions are compared
    // with it.
    QTest::newRow("Label 0") << "label0"
                             << "Frame2" << QRect(120, 420, 1935, 195) << "Rechen&tiefe (2-32766):";
    QTest::newRow("TextPara 4") << "para4"
                                << "Frame2" << QRect(2160, 360, 855, 315) << "";
    QTest::newRow("Label 1") << "label1"
                             << "Frame2" << QRect(120, 720, 3615, 195)
                             << "(je größer, desto bunter, doch auch langsamer)";
    QTest::newRow("Farbeinstellungen") << "Farbeinstellungen"
                                       << "" << QRect(4200, 120, 3135, 1095) << "Farbeinstellungen";
    QTest::newRow("Label 10") << "label10"
                              << "Farbeinstellungen" << QRect(240, 300, 1695, 255)
                              << "Farb&offset (0-11):";
    QTest::newRow("TextFarbe 0") << "farbe0"
                                 << "Farbeinstellungen" << QRect(2280, 240, 615, 315) << "";
    QTest::newRow("Label 11") << "label11"
                              << "Farbeinstellungen" << QRect(240, 720, 1935, 255)
                              << "Farb&glättung (5-32766):";
    QTest::newRow("TextFarbe 1") << "farbe1"
                                 << "Farbeinstellungen" << QRect(2280, 660, 615, 315) << "";
    QTest::newRow("Frame1") << "Frame1"
                            << "" << QRect(240, 1320, 3855, 2295) << "Für Spezialisten";
    QTest::newRow("Label 4") << "label4"
                             << "Frame1" << QRect(120, 240, 735, 255) << "Realteil:";
    QTest::newRow("Label 14") << "label14"
                              << "Frame1" << QRect(120, 480, 735, 195) << "min (links):";
    QTest::newRow("TextPara 0") << "para0"
                                << "Frame1" << QRect(1080, 420, 1935, 315) << "";
    QTest::newRow("Label 5") << "label5"
                             << "Frame1" << QRect(120, 840, 975, 255) << "max (rechts):";
    QTest::newRow("TextPara 1") << "para1"
                                << "Frame1" << QRect(1080, 840, 1935, 315) << "";
    QTest::newRow("Label 6") << "label6"
                             << "Frame1" << QRect(120, 1200, 855, 255) << "Imaginärteil:";
    QTest::newRow("Label 2") << "label2"
                             << "Frame1" << QRect(120, 1440, 975, 195) << "min (unten):";
    QTest::newRow("TextPara 2") << "para2"
                                << "Frame1" << QRect(1080, 1380, 1935, 315) << "";
    QTest::newRow("Label 3") << "label3"
                             << "Frame1" << QRect(120, 1800, 975, 255) << "max (oben):";
    QTest::newRow("TextPara 3") << "para3"
                                << "Frame1" << QRect(1080, 1800, 1935, 315) << "";
    QTest::newRow("Frame3") << "Frame3"
                            << "" << QRect(4200, 1320, 3135, 2295) << "Ansicht";
    QTest::newRow("OptionSW") << "OptionSW"
                              << "Frame3" << QRect(240, 360, 2655, 255) << "Schwarzweiß-Grafik";
    // The trailing blank belongs to the caption and is compared like any other character.
    QTest::newRow("Option16Farben") << "Option16Farben"
                                    << "Frame3" << QRect(240, 600, 2655, 495) << "16-Farben-Modus ";
    QTest::newRow("Option256Farben") << "Option256Farben"
                                     << "Frame3" << QRect(240, 1080, 2535, 375) << "256 Farben ";
    QTest::newRow("OptionMehrFarben")
        << "OptionMehrFarben"
        << "Frame3" << QRect(240, 1440, 2775, 375) << "mehr als 256 Farben ";
    // The capital letter matters: "Label1" is a member found in the map of controls(), whereas
    // "label1" is the numbered Label(1) inside Frame2.
    QTest::newRow("Label1") << "Label1"
                            << "Frame3" << QRect(480, 1800, 1815, 255) << "(HighColor / TrueColor)";
    QTest::newRow("OKButton") << "OKButton"
                              << "" << QRect(240, 3720, 1935, 375) << "&OK";
    QTest::newRow("AbbruchButton") << "AbbruchButton"
                                   << "" << QRect(5520, 3720, 1815, 375) << "&Abbruch";
}

void TestKurboParameterForm::controls() {
    QFETCH(QString, control);
    QFETCH(QString, container);
    QFETCH(QRect, twips);
    QFETCH(QString, caption);

    // Holds the controls that are plain members of the form. Lookup is by at(), which throws for
    // an unknown name rather than quietly giving a null widget.
    const std::map<QString, QWidget*> named{
        {"Frame1", m_form->Frame1},
        {"Frame2", m_form->Frame2},
        {"Frame3", m_form->Frame3},
        {"Farbeinstellungen", m_form->Farbeinstellungen},
        {"OptionSW", m_form->OptionSW},
        {"Option16Farben", m_form->Option16Farben},
        {"Option256Farben", m_form->Option256Farben},
        {"OptionMehrFarben", m_form->OptionMehrFarben},
        {"Label1", m_form->Label1},
        {"OKButton", m_form->OKButton},
        {"AbbruchButton", m_form->AbbruchButton},
    };
    QWidget* w = nullptr;
    // The prefix test is case-sensitive, so "Label1" does not land here. For "label14" the five
    // letters are cut off and Label(14) is asked for.
    if (control.startsWith(QStringLiteral("label")))
        w = m_form->Label(control.mid(5).toInt());
    else if (control.startsWith(QStringLiteral("para")) ||
             control.startsWith(QStringLiteral("farbe")))
        w = box(control);
    else
        w = named.at(control);
    QVERIFY(w != nullptr);

    // A widget's geometry is relative to its parent, so the parent is checked before the position
    // means anything.
    QWidget* expectedParent = container.isEmpty() ? m_form : named.at(container);
    QCOMPARE(w->parentWidget(), expectedParent);
    const Twips tw = Twips::forWidget(m_form);
    QCOMPARE(w->geometry(), tw.rect(twips.x(), twips.y(), twips.width(), twips.height()));

    QString text;
    // QAbstractButton covers both push buttons and radio buttons. A line edit matches none of the
    // three casts and leaves the text empty, which is why the rows for boxes have no caption.
    if (auto* label = qobject_cast<QLabel*>(w))
        text = label->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        text = button->text();
    else if (auto* frame = qobject_cast<QGroupBox*>(w))
        text = frame->title();
    QCOMPARE(text, caption);
}

void TestKurboParameterForm::fonts() {
    const QString family = DialogFontFamily();
    QCOMPARE(m_form->font().family(), family);
    QVERIFY(m_form->font().bold());
    // Qt hands a parent's font down to its children, so under a bold form these widgets need a
    // regular weight of their own. The list takes samples of each kind: both groups of boxes, an
    // option, the two buttons and a label.
    const QList<QWidget*> regular{m_form->TextPara(0), m_form->TextFarbe(1),  m_form->OptionSW,
                                  m_form->OKButton,    m_form->AbbruchButton, m_form->Label(1)};
    for (QWidget* w : regular) {
        QCOMPARE(w->font().family(), family);
        QVERIFY2(!w->font().bold(), qPrintable(w->metaObject()->className()));
    }
    // Labels 4 and 6 are the headings "Realteil:" and "Imaginärteil:"; label 14 is an ordinary one
    // for contrast.
    QVERIFY(m_form->Label(4)->font().underline());
    QVERIFY(m_form->Label(6)->font().underline());
    QVERIFY(!m_form->Label(14)->font().underline());
    // One font for every label, as the screen shows it: the same face at the same size and
    // width; only the underline of two captions differs. The boxes, options and buttons
    // beside them have that size too.
    const QList<QLabel*> labels = m_form->findChildren<QLabel*>();
    // QFont holds what was asked for, QFontInfo what the system really matched. Both are compared,
    // since equal requests alone do not show that the same face is on the screen.
    const QFontInfo first(labels.front()->font());
    const double size = labels.front()->font().pointSizeF();
    for (QLabel* label : labels) {
        const QFontInfo info(label->font());
        QCOMPARE(info.family(), first.family());
        QCOMPARE(info.pointSizeF(), first.pointSizeF());
        QCOMPARE(label->font().pointSizeF(), size);
        // QCOMPARE wants both sides to have the same type, so the enumerator is converted to int.
        // Unstretched means the text was not squeezed to make it fit.
        QCOMPARE(label->font().stretch(), int{QFont::Unstretched});
    }
    for (QWidget* w : regular)
        QCOMPARE(w->font().pointSizeF(), size);
    // The size is the largest at which every label fits, up to the specified 8.25 points.
    QVERIFY(size >= 7.0 && size <= 8.25);
    // Tries the next size up, a quarter point larger, on copies of the labels. If the form chose
    // 8.0, the probes use 8.25, and at least one of them must fail to fit; otherwise 8.0 was
    // needlessly small. At 8.25 the limit is reached and there is nothing larger to try. The probe
    // copies word wrap and size because both decide whether a text fits.
    if (size < 8.25) {
        const bool allFitLarger = std::all_of(labels.begin(), labels.end(), [&](QLabel* label) {
            QLabel probe(label->text());
            QFont larger = label->font();
            larger.setPointSizeF(size + 0.25);
            probe.setFont(larger);
            probe.setWordWrap(label->wordWrap());
            probe.resize(label->size());
            return LabelTextFits(&probe);
        });
        QVERIFY(!allFitLarger);
    }
    // The build machine has a face of the classic metrics or a stand-in of its successors'.
    QVERIFY2(family == "MS Sans Serif" || family == "Liberation Sans" || family == "Arimo",
             qPrintable(family));
    // Whatever face stands in, no label's text is cut off by its box.
    for (QLabel* label : m_form->findChildren<QLabel*>()) {
        // The size hint is the room the text asks for in its current font, the label's own size
        // the room it has.
        QVERIFY2(label->sizeHint().width() <= label->width(), qPrintable(label->text()));
        QVERIFY2(label->sizeHint().height() <= label->height(), qPrintable(label->text()));
    }
}

void TestKurboParameterForm::defaultsShown_data() {
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QStringList>("texts");
    // Even with a decimal comma the fractions are shown with a point. In these rows the separator
    // affects only whole numbers.
    QTest::newRow("decimal comma")
        << QChar(',') << QStringList{"-2", "1.2", "-1.25", "1.25", "100", "3", "10"};
    // The trailing point appears in the region and depth boxes, as in "-2." and "100.", but not in
    // the colour boxes, which show a plain "3" and "10".
    QTest::newRow("decimal point keeps the point of whole numbers")
        << QChar('.') << QStringList{"-2.", "1.2", "-1.25", "1.25", "100.", "3", "10"};
}

void TestKurboParameterForm::defaultsShown() {
    QFETCH(QChar, separator);
    QFETCH(QStringList, texts);
    // The separator is fixed when a form is constructed, so the form from init() cannot be reused.
    // Resetting the main window deletes that form too, and m_form must not be touched until
    // makeForm() has run.
    m_main.reset();
    m_main = std::make_unique<QWidget>();
    m_main->show();
    m_form = makeForm(separator);
    QCOMPARE(m_form->decimalSeparator(), separator);

    open();
    // The order has to match the column: four edges, depth, then the two colour values.
    const QStringList shown{m_form->TextPara(0)->text(), m_form->TextPara(1)->text(),
                            m_form->TextPara(2)->text(), m_form->TextPara(3)->text(),
                            m_form->TextPara(4)->text(), m_form->TextFarbe(0)->text(),
                            m_form->TextFarbe(1)->text()};
    QCOMPARE(shown, texts);
    QVERIFY(m_form->OKButton->hasFocus());
}

void TestKurboParameterForm::showsThePendingSetNotTheCurrentRegion() {
    // As after a rubber-band selection: the pending set differs from what is shown.
    m_shown = {{-0.743643887037151, -0.5, 0.0000001, 1234.5678}, 250, 0, 10};
    // Called directly instead of through open(), because open() waits until the pending focus move
    // is done, and that move is checked as still pending below.
    m_form->ShowParameter(m_shown);
    // The value -0.743643887037151 is cut to twelve decimals, -0.743643887037, and these are
    // grouped in threes from the point. In 1234.5678 only the decimals are grouped; the digits
    // before the point stay together.
    QCOMPARE(m_form->TextPara(0)->text(), QStringLiteral("-0.743 643 887 037"));
    QCOMPARE(m_form->TextPara(1)->text(), QStringLiteral("-0.5"));
    QCOMPARE(m_form->TextPara(2)->text(), QStringLiteral("0.000 000 1"));
    QCOMPARE(m_form->TextPara(3)->text(), QStringLiteral("1234.567 8"));
    QCOMPARE(m_form->TextPara(4)->text(), QStringLiteral("250"));
    QCOMPARE(m_form->TextFarbe(0)->text(), QStringLiteral("0"));
    QVERIFY(m_form->focusPending());
    QVERIFY(m_form->isVisible());
    QVERIFY(m_accepted.isEmpty());
}

void TestKurboParameterForm::firstShowPlacesBesideMainWindow() {
    QVERIFY(m_form->firstShowPending());
    // The main window is moved before the first show, so the position has to be worked out when
    // the form appears and not when it was created.
    m_main->move(120, 90);
    const Twips tw = Twips::forWidget(m_form);
    open();
    QVERIFY(!m_form->firstShowPending());
    // frameGeometry() includes the title bar and border, so the offset counts from the outer
    // corner of the main window.
    QCOMPARE(m_form->pos(), m_main->frameGeometry().topLeft() + tw.point(500, 500));
}

void TestKurboParameterForm::reopeningDiscardsEditsAndKeepsPosition() {
    open();
    m_form->move(m_form->pos() + QPoint(70, 40));
    // Read back after the move, so that the later comparison uses the position the form really
    // reports.
    const QPoint moved = m_form->pos();
    typeInto(m_form->TextPara(0), QStringLiteral("5"));
    typeInto(m_form->TextFarbe(1), QStringLiteral("77"));
    QTest::mouseClick(m_form->AbbruchButton, Qt::LeftButton);
    QVERIFY(!m_form->isVisible());
    // Hidden, the dialog keeps its texts until it is shown again.
    QCOMPARE(m_form->TextPara(0)->text(), QStringLiteral("5"));

    open();
    QCOMPARE(m_form->pos(), moved);
    // Opening fills the boxes from m_shown again, so the typed 5 and 77 give way to -2 and 10.
    QCOMPARE(m_form->TextPara(0)->text(), QStringLiteral("-2"));
    QCOMPARE(m_form->TextFarbe(1)->text(), QStringLiteral("10"));
    QVERIFY(m_accepted.isEmpty());
}

void TestKurboParameterForm::refillWhileVisibleMovesFocusToOk() {
    open();
    typeInto(m_form->TextPara(2), QStringLiteral("0.5"));
    // -0.25 differs both from the typed 0.5 and from the earlier -1.25, so the text checked at the
    // end can only come from this second fill.
    m_shown.region.ImagMin = -0.25;
    m_form->ShowParameter(m_shown);
    QTRY_VERIFY(m_form->OKButton->hasFocus());
    QVERIFY(!m_form->focusPending());
    QCOMPARE(m_form->TextPara(2)->text(), QStringLiteral("-0.25"));
}

void TestKurboParameterForm::focusSelectsWholeText_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("mouse click") << "mouse";
    QTest::newRow("Tab") << "tab";
    QTest::newRow("Enter from the box before") << "enter";
}

void TestKurboParameterForm::focusSelectsWholeText() {
    QFETCH(QString, how);
    open();
    QLineEdit* target = m_form->TextPara(1);
    if (how == "mouse") {
        // Clicks near the left edge, where a plain click would merely set the cursor. The
        // selection has to win over that.
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(4, target->height() / 2));
    } else {
        // Starts in the box before the target, so that the key itself brings the focus over.
        m_form->TextPara(0)->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(m_form->TextPara(0), how == "tab" ? Qt::Key_Tab : Qt::Key_Return);
    }
    QVERIFY(target->hasFocus());
    QTRY_COMPARE(target->selectedText(), QStringLiteral("1.2"));
    // One typed character must replace the whole text. With only a cursor in the box, the old 1.2
    // would still be partly there.
    QTest::keyClicks(target, QStringLiteral("7"));
    QCOMPARE(target->text(), QStringLiteral("7"));
}

void TestKurboParameterForm::comma_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("paste");
    QTest::addColumn<QString>("whileEditing");
    QTest::addColumn<QString>("afterLeaving");

    QTest::newRow("typed into a region box turns into a point") << "para0" << false << "0.25"
                                                                << "0.25";
    // A pasted comma is kept as it is. Reading then stops at it, so "0,25" counts as 0.
    QTest::newRow("pasted into a region box stays and stops the reader")
        << "para0" << true << "0,25"
        << "0";
    QTest::newRow("typed into the depth box turns into a point") << "para4" << false << "2.5"
                                                                 << "2.5";
    // The colour boxes do not convert a typed comma either, and "1,5" is read as 1.
    QTest::newRow("typed into a colour box stays") << "farbe0" << false << "1,5"
                                                   << "1";
}

void TestKurboParameterForm::comma() {
    QFETCH(QString, target);
    QFETCH(bool, paste);
    QFETCH(QString, whileEditing);
    QFETCH(QString, afterLeaving);
    open();
    QLineEdit* edit = box(target);
    // The table holds only the results; the input is chosen here to match each target.
    const QString typed = target == "para4"    ? QStringLiteral("2,5")
                          : target == "farbe0" ? QStringLiteral("1,5")
                                               : QStringLiteral("0,25");
    if (paste) {
        QGuiApplication::clipboard()->setText(typed);
        // Empties the box and keeps the focus in it, so that afterwards it holds the pasted text
        // and nothing else.
        typeInto(edit, QString());
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    } else {
        typeInto(edit, typed);
    }
    QCOMPARE(edit->text(), whileEditing);
    leave(edit);
    QCOMPARE(edit->text(), afterLeaving);
}

void TestKurboParameterForm::displayFormOnLeaving_data() {
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("decimals grouped in threes") << QChar(',') << "1234.56789"
                                                << "1234.567 89";
    // Blanks between the groups are skipped on reading, so a text already in display form survives
    // another visit to the box.
    QTest::newRow("grouped text reads back") << QChar(',') << "0.123 456 7"
                                             << "0.123 456 7";
    // The first digit that is not zero stands in the thirteenth decimal place, so nothing of it is
    // left after twelve.
    QTest::newRow("beyond twelve decimals shows as zero") << QChar(',') << "1E-13"
                                                          << "0";
    QTest::newRow("not a number reads as zero") << QChar(',') << "abc"
                                                << "0";
    QTest::newRow("decimal point keeps it after a whole number") << QChar('.') << "5"
                                                                 << "5.";
    // A double ends at about 1.8E308. Such input has no display form, so it is neither rewritten
    // nor turned into zero.
    QTest::newRow("too large for a double stays as typed") << QChar(',') << "1E400"
                                                           << "1E400";
}

void TestKurboParameterForm::displayFormOnLeaving() {
    QFETCH(QChar, separator);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    m_main.reset();
    m_main = std::make_unique<QWidget>();
    m_main->show();
    m_form = makeForm(separator);
    open();
    // The text of the last edge box is replaced and then left, which sets off the rewriting.
    typeInto(m_form->TextPara(3), typed);
    leave(m_form->TextPara(3));
    QCOMPARE(m_form->TextPara(3)->text(), shown);
}

void TestKurboParameterForm::enterOrder_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("left edge to right edge") << "para0"
                                             << "para1";
    QTest::newRow("right edge to bottom edge") << "para1"
                                               << "para2";
    QTest::newRow("bottom edge to top edge") << "para2"
                                             << "para3";
    // Enter runs through the four edges and then jumps to the colour offset. The depth and
    // smoothing boxes are not stops on this path; from them Enter goes straight to OK.
    QTest::newRow("top edge to colour offset") << "para3"
                                               << "farbe0";
    QTest::newRow("colour offset to OK") << "farbe0"
                                         << "ok";
    QTest::newRow("depth to OK") << "para4"
                                 << "ok";
    QTest::newRow("smoothing to OK") << "farbe1"
                                     << "ok";
}

void TestKurboParameterForm::enterOrder() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    open();
    QLineEdit* start = box(from);
    QTest::mouseClick(start, Qt::LeftButton);
    const QString before = start->text();
    QTest::keyClick(start, Qt::Key_Return);
    // The cast gives both branches of the conditional a common type, since a button pointer and a
    // line edit pointer do not convert into each other.
    QWidget* expected = to == "ok" ? static_cast<QWidget*>(m_form->OKButton) : box(to);
    QVERIFY(expected->hasFocus());
    // The key never reaches a box and presses no button.
    QCOMPARE(start->text(), before);
    QVERIFY(m_form->isVisible());
    // Enter that brings the focus to OK must not also press it, so nothing has been accepted or
    // refused yet.
    QVERIFY(m_accepted.isEmpty());
    QVERIFY(m_messages.isEmpty());
}

void TestKurboParameterForm::enterOnButtons_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("applies");
    QTest::addColumn<bool>("hides");
    QTest::newRow("option button presses nothing") << "sw" << false << false;
    QTest::newRow("selected option button presses nothing") << "mehr" << false << false;
    QTest::newRow("OK with the focus is pressed") << "ok" << true << true;
    QTest::newRow("Abbruch with the focus is pressed") << "abbruch" << false << true;
}

void TestKurboParameterForm::enterOnButtons() {
    QFETCH(QString, focus);
    QFETCH(bool, applies);
    QFETCH(bool, hides);
    // With this colour depth both OptionSW and OptionMehrFarben are enabled. A disabled option
    // could not take the focus, so the set-up has to come before setFocus().
    m_form->setupColourOptions(kurbo::colour::OptionsForColorDepth(32768));
    open();
    // Neither button ever becomes the dialog's default button.
    QVERIFY(!m_form->OKButton->autoDefault() && !m_form->AbbruchButton->autoDefault());
    QWidget* target = focus == "sw"     ? static_cast<QWidget*>(m_form->OptionSW)
                      : focus == "mehr" ? static_cast<QWidget*>(m_form->OptionMehrFarben)
                      : focus == "ok"   ? static_cast<QWidget*>(m_form->OKButton)
                                        : static_cast<QWidget*>(m_form->AbbruchButton);
    target->setFocus(Qt::TabFocusReason);
    QVERIFY(target->hasFocus());
    // OptionMehrFarben is the checked option at this depth. If Enter selected the focused black
    // and white option instead, this state would change.
    const bool mehrBefore = m_form->OptionMehrFarben->isChecked();
    // Qt::Key_Return is the main key and Qt::Key_Enter the one on the keypad; both must act alike.
    // Once the form is hidden the second key is not sent, so OK gives exactly one accepted set.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        if (!m_form->isVisible())
            break;
        QTest::keyClick(target, key);
    }
    QCOMPARE(m_accepted.size(), applies ? 1 : 0);
    QCOMPARE(m_form->isVisible(), !hides);
    QCOMPARE(m_form->OptionMehrFarben->isChecked(), mehrBefore);
    // Checked again at the end because focus and key presses are what could turn a button into the
    // default one.
    QVERIFY(!m_form->OKButton->isDefault() && !m_form->AbbruchButton->isDefault());
}

// Index 0 is the offset, held between 0 and 11; index 1 is the smoothing, which has only a lower
// bound of 5 at this stage. Its upper limit is checked when OK is pressed, as the rows in
// ok_data() show.
void TestKurboParameterForm::colourBoxesClampedOnLeaving_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("offset above 11") << 0 << "12"
                                     << "11";
    QTest::newRow("offset below 0") << 0 << "-0.4"
                                    << "0";
    // Leaving the box only limits the range. Rounding to a whole number waits until OK, where 10.6
    // becomes 11.
    QTest::newRow("offset not rounded") << 0 << "10.6"
                                        << "10.6";
    QTest::newRow("offset below 1 without leading zero") << 0 << "0.5"
                                                         << ".5";
    QTest::newRow("offset not a number") << 0 << "abc"
                                         << "0";
    // Too large for a double still counts as above the range, so it becomes the upper limit. The
    // smoothing box has no such limit and keeps the same text.
    QTest::newRow("offset too large for a double") << 0 << "1E400"
                                                   << "11";
    QTest::newRow("smoothing below 5") << 1 << "3"
                                       << "5";
    // Text that is no number reads as zero, which lies below 5 and is raised to it.
    QTest::newRow("smoothing not a number") << 1 << "abc"
                                            << "5";
    QTest::newRow("smoothing has no upper bound here") << 1 << "40000"
                                                       << "40000";
    QTest::newRow("smoothing too large for a double stays") << 1 << "1E400"
                                                            << "1E400";
}

void TestKurboParameterForm::colourBoxesClampedOnLeaving() {
    QFETCH(int, index);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    open();
    typeInto(m_form->TextFarbe(index), typed);
    // The typed text is out of range until the focus goes; the clamping is tied to this step.
    leave(m_form->TextFarbe(index));
    QCOMPARE(m_form->TextFarbe(index)->text(), shown);
}

// An empty message column marks input that is accepted. In the rows with a message the three
// numbers are zero and are not compared, since ok() returns before it gets to them.
void TestKurboParameterForm::ok_data() {
    QTest::addColumn<QList<Edit>>("edits");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("rechentiefe");
    QTest::addColumn<int>("farbOffset");
    QTest::addColumn<int>("farbGlaettung");

    const QString tooSmall = QStringLiteral("Ausschnitt zur Berechnung zu klein");
    const QString depthMax =
        QStringLiteral("Die maximale Rechentiefe beträgt 32766 (=max Integer)");
    const QString depthMin = QStringLiteral("Die minimale Rechentiefe beträgt 1");
    const QString smoothMax =
        QStringLiteral("Die maximale Farbänderung beträgt 32766 (=max Integer)");

    QTest::newRow("unchanged values apply") << QList<Edit>{} << "" << 100 << 3 << 10;
    QTest::newRow("depth 1 is accepted") << QList<Edit>{{"para4", "1"}} << "" << 1 << 3 << 10;
    // Rounding first would turn 0.9 into 1 and let it through.
    QTest::newRow("depth 0.9 is refused before rounding")
        << QList<Edit>{{"para4", "0.9"}} << depthMin << 0 << 0 << 0;
    // Rounding first would turn 32766.4 into 32766, which is allowed.
    QTest::newRow("depth 32766.4 is refused before rounding")
        << QList<Edit>{{"para4", "32766.4"}} << depthMax << 0 << 0 << 0;
    // 32765.5 lies halfway and goes to the even neighbour 32766, still within the limit.
    QTest::newRow("depth 32765.5 rounds to even 32766")
        << QList<Edit>{{"para4", "32765.5"}} << "" << 32766 << 3 << 10;
    // Rounding halves upwards would give 3; rounding halves to even gives 2.
    QTest::newRow("depth 2.5 rounds to even 2")
        << QList<Edit>{{"para4", "2.5"}} << "" << 2 << 3 << 10;
    QTest::newRow("depth too large for a double")
        << QList<Edit>{{"para4", "1E400"}} << depthMax << 0 << 0 << 0;
    QTest::newRow("offset 10.6 becomes 11")
        << QList<Edit>{{"farbe0", "10.6"}} << "" << 100 << 11 << 10;
    QTest::newRow("offset 2.5 rounds to even 2")
        << QList<Edit>{{"farbe0", "2.5"}} << "" << 100 << 2 << 10;
    QTest::newRow("smoothing 40000 is refused")
        << QList<Edit>{{"farbe1", "40000"}} << smoothMax << 0 << 0 << 0;
    // Clicking OK takes the focus out of the box, so the 3 is already clamped to 5 when the values
    // are read.
    QTest::newRow("smoothing 3 is raised to 5 on leaving")
        << QList<Edit>{{"farbe1", "3"}} << "" << 100 << 3 << 5;
    QTest::newRow("smoothing too large for a double")
        << QList<Edit>{{"farbe1", "1E400"}} << smoothMax << 0 << 0 << 0;
    // The texts differ but the numbers are equal, so the comparison has to be made on numbers.
    QTest::newRow("equal real edges 1 and 1.0")
        << QList<Edit>{{"para0", "1"}, {"para1", "1.0"}} << tooSmall << 0 << 0 << 0;
    // Both texts read as zero, which leaves a region without height.
    QTest::newRow("equal imaginary edges abc and empty")
        << QList<Edit>{{"para2", "abc"}, {"para3", ""}} << tooSmall << 0 << 0 << 0;
    // Both values differ only in the thirteenth decimal. After the boxes are left, both stand for
    // 0.1 and the region has no width.
    QTest::newRow("edges equal in their twelve shown decimals")
        << QList<Edit>{{"para0", "0.1000000000001"}, {"para1", "0.1000000000002"}} << tooSmall << 0
        << 0 << 0;
    QTest::newRow("edge too large for a double")
        << QList<Edit>{{"para1", "1E400"}} << tooSmall << 0 << 0 << 0;
    // Each edge fits into a double, but their distance of 2E308 does not, so the extent is refused
    // although both edges are readable.
    QTest::newRow("extent too large for a double")
        << QList<Edit>{{"para2", "-1E308"}, {"para3", "1E308"}} << tooSmall << 0 << 0 << 0;
    // Only the extent has to be different from zero, not positive. The edges come back in the
    // order they were typed.
    QTest::newRow("edges in reverse order pass")
        << QList<Edit>{{"para0", "1"}, {"para1", "-1"}} << "" << 100 << 3 << 10;
    // Both the edges and the depth are invalid here; the single message shows which check comes
    // first.
    QTest::newRow("edges are checked before the depth")
        << QList<Edit>{{"para0", "1"}, {"para1", "1"}, {"para4", "0"}} << tooSmall << 0 << 0 << 0;
    QTest::newRow("depth is checked before the smoothing")
        << QList<Edit>{{"para4", "0"}, {"farbe1", "40000"}} << depthMin << 0 << 0 << 0;
}

void TestKurboParameterForm::ok() {
    QFETCH(QList<Edit>, edits);
    QFETCH(QString, message);
    QFETCH(int, rechentiefe);
    QFETCH(int, farbOffset);
    QFETCH(int, farbGlaettung);

    open();
    // Each click into the next box leaves the one before, so all but the last edit are in their
    // final form by the end of the loop. The click on OK then leaves the last one.
    for (const Edit& edit : edits)
        typeInto(box(edit.box), edit.text);
    QStringList texts;
    QTest::mouseClick(m_form->OKButton, Qt::LeftButton);
    for (int i = 0; i < 5; ++i)
        texts << m_form->TextPara(i)->text();

    if (!message.isEmpty()) {
        // Exactly one message is expected, even when several values are wrong.
        QCOMPARE(m_messages, QStringList{message});
        QVERIFY(m_form->isVisible());
        QVERIFY(m_accepted.isEmpty());
        // The texts stay as they were when OK was pressed.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(m_form->TextPara(i)->text(), texts[i]);
        return;
    }

    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('|')));
    QVERIFY(!m_form->isVisible());
    QCOMPARE(m_accepted.size(), 1);
    const kurbo::io::ParameterSet& values = m_accepted.first();
    QCOMPARE(values.Rechentiefe, rechentiefe);
    QCOMPARE(values.FarbOffset, farbOffset);
    QCOMPARE(values.FarbGlaettung, farbGlaettung);
    // Starts from the values shown and applies the edits, so untouched edges must come back
    // unchanged. Only "para0" and "para1" are handled, as no accepted row edits the other two
    // edges; a new row that does so needs its own branch here.
    kurbo::Ausschnitt region = m_shown.region;
    for (const Edit& edit : edits) {
        if (edit.box == "para0")
            region.RealMin = edit.text.toDouble();
        if (edit.box == "para1")
            region.RealMax = edit.text.toDouble();
    }
    QCOMPARE(values.region, region);
}

void TestKurboParameterForm::okByKeyboardHandsBackOnce() {
    open();
    // open() has left the focus on OK, so Space presses it as a keyboard user would. One press
    // must give one accepted set, not a second one from the form closing.
    QTest::keyClick(m_form->OKButton, Qt::Key_Space);
    QCOMPARE(m_accepted.size(), 1);
    QVERIFY(!m_form->isVisible());
}

void TestKurboParameterForm::okKeepsOffsetInRangeWithoutLeavingTheBox_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("farbOffset");
    QTest::newRow("negative") << "-5" << 0;
    QTest::newRow("above 11") << "15" << 11;
    QTest::newRow("too large for a double") << "1E400" << 11;
}

void TestKurboParameterForm::okKeepsOffsetInRangeWithoutLeavingTheBox() {
    QFETCH(QString, text);
    QFETCH(int, farbOffset);
    // Text put in without the box ever having the focus, so it was never clamped on leaving.
    open();
    m_form->TextFarbe(0)->setText(text);
    // click() presses the button without moving the focus, unlike a simulated mouse click. The
    // range therefore has to be enforced again when the values are read: -5 becomes 0 and 15
    // becomes 11.
    m_form->OKButton->click();
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(m_accepted.size(), 1);
    QCOMPARE(m_accepted.first().FarbOffset, farbOffset);
}

void TestKurboParameterForm::accessKeys() {
    open();
    // T is the marked letter in the caption of the depth box and G the one of the smoothing box. A
    // label cannot take the focus itself, so its key leads to the box beside it.
    QTest::keyClick(m_form, Qt::Key_T, Qt::AltModifier);
    QVERIFY(m_form->TextPara(4)->hasFocus());
    QTest::keyClick(m_form, Qt::Key_G, Qt::AltModifier);
    QVERIFY(m_form->TextFarbe(1)->hasFocus());
    // "&OK" and "Farb&offset" share their letter: it moves between the two and presses
    // nothing.
    QTest::keyClick(m_form, Qt::Key_O, Qt::AltModifier);
    QWidget* first = QApplication::focusWidget();
    QTest::keyClick(m_form, Qt::Key_O, Qt::AltModifier);
    QWidget* second = QApplication::focusWidget();
    // Compared as sets, because which of the two gets the focus first does not matter as long as
    // both have had it. The extra parentheses keep the commas in the braces from splitting the
    // macro's arguments.
    QCOMPARE((QSet<QWidget*>{first, second}),
             (QSet<QWidget*>{m_form->OKButton, m_form->TextFarbe(0)}));
    QVERIFY(m_accepted.isEmpty());
    QVERIFY(m_form->isVisible());
    // A button's access key presses it the way a click does, after a short visible delay.
    QTest::keyClick(m_form, Qt::Key_A, Qt::AltModifier);
    QTRY_VERIFY(!m_form->isVisible());
}

void TestKurboParameterForm::refusalShowsPlainMessageBox() {
    // The real message box, answered by a timer so that the test does not wait for a user.
    m_form->setMessageDisplay(nullptr);
    // Built without makeForm(), so no recorder is attached and a refusal takes the form's own way
    // of showing it. The main window still owns and deletes it.
    auto* form = new KurboParameterForm(m_main.get(), QLatin1Char(','));
    form->ShowParameter(m_shown);
    QVERIFY(QTest::qWaitForWindowExposed(form));
    // A depth of 0 lies below the minimum of 1, which is enough to be refused.
    form->TextPara(4)->setText(QStringLiteral("0"));

    QString title, text;
    // Starts with a value other than the expected one, so the check for NoIcon fails if the timer
    // never read the box.
    QMessageBox::Icon icon = QMessageBox::Critical;
    QList<QAbstractButton*> buttons;
    // Has to be set before the click. The click does not return while the modal box is open, and
    // the timer fires in the event loop that the box runs.
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box != nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->buttons();
        // Closing the box lets the click below return; the copied values are then compared outside
        // the callback.
        box->button(QMessageBox::Ok)->click();
    });
    form->OKButton->click();
    QCOMPARE(title, QStringLiteral("Velmora Kurbomännchen"));
    QCOMPARE(text, QStringLiteral("Die minimale Rechentiefe beträgt 1"));
    QCOMPARE(icon, QMessageBox::NoIcon);
    QCOMPARE(buttons.size(), 1);
    QVERIFY(form->isVisible());
}

void TestKurboParameterForm::cancelling_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Abbruch button") << "button";
    QTest::newRow("Esc") << "escape";
    QTest::newRow("window frame's close box") << "close";
}

void TestKurboParameterForm::cancelling() {
    QFETCH(QString, how);
    m_form->setupColourOptions(OptionsForColorDepth(32768));
    open();
    // Picks an option that was not checked at this colour depth, so that a change is there to
    // survive the cancelling.
    QTest::mouseClick(m_form->Option16Farben, Qt::LeftButton);
    QVERIFY(m_form->Option16Farben->isChecked());
    typeInto(m_form->TextPara(4), QStringLiteral("500"));
    if (how == "button")
        QTest::mouseClick(m_form->AbbruchButton, Qt::LeftButton);
    else if (how == "escape")
        QTest::keyClick(m_form->TextPara(4), Qt::Key_Escape);
    else
        m_form->close();

    QVERIFY(!m_form->isVisible());
    // Choosing an option takes effect at once and is reported by its own signal, so cancelling
    // does not take it back. The typed depth of 500, by contrast, is never handed over.
    QCOMPARE(m_form->farbOption(), FarbOption::Option16Farben);
    QCOMPARE(m_picked.last(), FarbOption::Option16Farben);
    QVERIFY(m_accepted.isEmpty());
    QVERIFY(m_messages.isEmpty());
    // Closing the dialog must not close its parent window as well.
    QVERIFY(m_main->isVisible());
}

// The lists follow the order black and white, 16 colours, 256 colours, more than 256. In each row
// the checked option is the last one enabled.
void TestKurboParameterForm::colourOptions_data() {
    QTest::addColumn<int>("colorDepth");
    QTest::addColumn<QList<bool>>("checked");
    QTest::addColumn<QList<bool>>("enabled");
    QTest::addColumn<FarbOption>("option");

    QTest::newRow("two colours: black and white only")
        << 2 << QList<bool>{true, false, false, false} << QList<bool>{true, false, false, false}
        << FarbOption::OptionSW;
    QTest::newRow("sixteen colours: no gradients")
        << 16 << QList<bool>{false, true, false, false} << QList<bool>{true, true, false, false}
        << FarbOption::Option16Farben;
    QTest::newRow("palette display: gradient through the palette")
        << 256 << QList<bool>{false, false, true, false} << QList<bool>{true, true, true, false}
        << FarbOption::Option256Farben;
    // The palette option is disabled here although more colours are available, so the enabled
    // options are not simply all those up to the depth.
    QTest::newRow("more colours: gradient pixel by pixel")
        << 32768 << QList<bool>{false, false, false, true} << QList<bool>{true, true, false, true}
        << FarbOption::OptionMehrFarben;
}

void TestKurboParameterForm::colourOptions() {
    QFETCH(int, colorDepth);
    QFETCH(QList<bool>, checked);
    QFETCH(QList<bool>, enabled);
    QFETCH(FarbOption, option);

    // The design's choice until the display is known.
    QVERIFY(m_form->Option16Farben->isChecked());
    // Called twice, as a second set-up must not keep anything of the first.
    m_form->setupColourOptions(OptionsForColorDepth(2));
    // The first call, for two colours, has disabled three of the options. This one must enable
    // again what its own depth allows; for 16 colours that is Option16Farben.
    m_form->setupColourOptions(OptionsForColorDepth(colorDepth));
    // Same order as the checked and enabled lists, which are compared by index.
    const QList<QRadioButton*> options{m_form->OptionSW, m_form->Option16Farben,
                                       m_form->Option256Farben, m_form->OptionMehrFarben};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(options[i]->isChecked(), checked[i]);
        QCOMPARE(options[i]->isEnabled(), enabled[i]);
    }
    QCOMPARE(m_form->farbOption(), option);

    // The four stay one group: picking black and white unpicks the others.
    m_form->OptionSW->click();
    QCOMPARE(m_form->farbOption(), FarbOption::OptionSW);
    QCOMPARE(m_picked.last(), FarbOption::OptionSW);
    QCOMPARE(options[1]->isChecked() || options[2]->isChecked() || options[3]->isChecked(), false);
}

// Provides main() with a QApplication, which the widgets need. The .moc file is included below
// because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestKurboParameterForm)
#include "tst_kurboparameterform.moc"
