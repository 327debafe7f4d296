// TUpDown: a pair of arrow buttons bound to an edit, stepping the number in it. The edit stays a
// free text, so the user can still type any number (or anything else) into it.
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

class TUpDown : public QWidget {
    Q_OBJECT
public:
    TUpDown(QLineEdit* buddy, int minimum, int maximum, int position, QWidget* parent = nullptr);

    int position() const { return Position; }
    // Steps from the number now in the edit (kept within the range), or from the last position
    // when the edit holds no number, and writes the result into the edit.
    void stepBy(int steps);

    QToolButton* UpButton = nullptr;
    QToolButton* DownButton = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* Buddy;
    int Minimum;
    int Maximum;
    int Position;
};
