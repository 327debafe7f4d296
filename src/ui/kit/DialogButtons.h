// The "Применить" / "Отменить" row the capture settings dialogs end with.
#pragma once

class QDialog;
class QHBoxLayout;
class QPushButton;

struct DialogButtons {
    QHBoxLayout* Row;
    QPushButton* Ok;
};

// Makes the row (right-aligned, OK accepting and Cancel rejecting `dialog`); the caller adds it
// to its layout and may put more buttons before the stretch at its start.
DialogButtons applyCancelButtons(QDialog& dialog);
