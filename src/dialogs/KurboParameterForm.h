#pragma once
#include "app/KurboMainModul.h"
#include "colour/FarbTabelle.h"
#include "platform/MessageBox.h"

#include <QChar>
#include <QDialog>
#include <QLocale>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kurbo::dialogs {

// The parameter dialog: the region, the iteration depth and the colour values as text, and
// the colour-mode options. Modeless and alive for the whole run. Nothing typed here has an
// effect until OK copies the values into the program state and requests a new render.
//
// It does not own the colour-mode options' meaning: it only holds the buttons, which the
// renderer reads at each render start; picking one starts no render. It does not cancel the
// rubber band either: that is the main window's business before it calls openFromMenu().
class KurboParameterForm final : public QDialog {
    Q_OBJECT
public:
    // How a refused OK is reported; the default shows a message box with an OK button, no
    // icon and the program's title. Tests put their own in.
    using MessageDisplay = std::function<void(const QString& text)>;

    // The title of message boxes that name none of their own.
    static QString ProgramTitle() { return platform::ProgramTitle; }
    static QChar systemDecimalSeparator() { return QLocale::system().decimalPoint().at(0); }

    // decimalSeparator is the one the display form of the region boxes writes; it is the
    // locale's, and tests pin it.
    KurboParameterForm(KurboMainModul& state, QWidget* mainWindow,
                       QChar decimalSeparator = systemDecimalSeparator());

    // Fills all seven boxes from ParaNeu and the current colour values, discarding edits
    // that OK has not confirmed, and shows the dialog (or brings it to the front). The first
    // call places it beside the main window; later ones leave it where the user put it.
    void ShowParameter();
    // Rewrites TextPara(index), 0 to 4, in the display form.
    void FormatParaText(int index);
    // The menu command, after the main window has cancelled the rubber band: takes the
    // current region and depth into ParaNeu and shows them.
    void openFromMenu();

    // Selects and enables the colour-mode options for the display's colour class, once at
    // start-up: 2, 16, 256 or 32768.
    void setupColourOptions(std::int32_t colorDepth);
    // The colour mode the options stand for, as the colour table is built from it when a
    // render starts. The two gradient options build the same table and differ only in how
    // rows are drawn, which option256Selected() tells.
    colour::FarbModus colourMode() const;
    // Whether rows are drawn through the picture's palette rather than pixel by pixel.
    bool option256Selected() const;

    void setMessageDisplay(MessageDisplay display);
    QChar decimalSeparator() const { return m_decimalSeparator; }

    // TextPara: 0 left, 1 right, 2 bottom, 3 top edge, 4 iteration depth.
    QLineEdit* TextPara(int index) const;
    // TextFarbe: 0 colour offset, 1 colour smoothing.
    QLineEdit* TextFarbe(int index) const;
    // The static labels, by their numbers 0 to 6, 10, 11 and 14 (others are null).
    QLabel* Label(int index) const;

    QGroupBox* Frame1 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QGroupBox* Frame3 = nullptr;
    QGroupBox* Farbeinstellungen = nullptr;
    QRadioButton* OptionSW = nullptr;
    QRadioButton* Option16Farben = nullptr;
    QRadioButton* Option256Farben = nullptr;
    QRadioButton* OptionMehrFarben = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* AbbruchButton = nullptr;

public slots:
    // Abbruch, Esc and the window's close box: hide, and nothing else.
    void reject() override;

signals:
    // OK has changed the parameters and requested a new render.
    void restartRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void placeBesideMainWindow();
    void okClicked();
    void leaveTextFarbe(int index);
    void selectAllOnFocus(QLineEdit* box);
    // The box's index in TextPara or TextFarbe, or -1.
    int paraIndex(const QObject* box) const;
    int farbeIndex(const QObject* box) const;

    KurboMainModul& m_state;
    QWidget* m_mainWindow = nullptr;
    QChar m_decimalSeparator;
    MessageDisplay m_messageDisplay;
    std::array<QLineEdit*, 5> m_textPara{};
    std::array<QLineEdit*, 2> m_textFarbe{};
    std::array<QLabel*, 15> m_label{};
};

} // namespace kurbo::dialogs
