// TLineColorForm, the small stay-on-top window that shows the line colour and changes it, and
// TBinaryLineColorForm, the black-or-white choice it offers for a binary document.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QWidget>
#include <cstdint>
#include <functional>

class Prompts;
class QFrame;
class QLabel;
class QPushButton;
class QToolButton;

// "Цвет": the line colour of a binary picture can only be black or white.
class TBinaryLineColorForm : public QDialog {
    Q_OBJECT
public:
    // `chosenColor` is the line-colour window's ChosenColor, which "Применить" sets.
    TBinaryLineColorForm(std::int32_t& chosenColor, QWidget* parent = nullptr);

    QToolButton* BlackSB = nullptr;
    QToolButton* WhiteSB = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OKButtonClick();

    std::int32_t& ChosenColor;
};

// "Цвет линии": not modal and without title-bar buttons. Closing it in any way only hides it, so
// that the menu command can always show it again.
class TLineColorForm : public QWidget {
    Q_OBJECT
public:
    // What the window works on: the program's line colour, the prompts for its colour dialog,
    // and whether there is an active image document and whether its picture is binary.
    struct Links {
        std::function<std::int32_t&()> Color;
        Prompts* Dialogs = nullptr;
        std::function<bool()> HasDocument;
        std::function<bool()> DocumentIsBinary;
    };

    explicit TLineColorForm(Links links, QWidget* parent = nullptr);

    std::int32_t ChosenColor = 0;
    QLabel* CurrentLabel = nullptr;
    QFrame* ColorShape = nullptr;
    QPushButton* ChangeButton = nullptr;
    TBinaryLineColorForm* BinaryLineColorForm = nullptr;

    // The colour the swatch shows (a Windows colour value 0x00BBGGRR).
    std::int32_t shownColor() const { return ShownColor; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormActivate();
    void ChangeButtonClick();
    void ShowSwatch(std::int32_t color);

    Links Links_;
    std::int32_t ShownColor = 0;
};

// The glyph of SBLineColor: a 16 x 16 picture with the colour as a bar over its lower part,
// from (0, 9) to (15, 15), outlined in black.
QIcon lineColorGlyph(std::int32_t windowsColor);
