// TNewTarirationForm: defines a new calibration by measuring a known distance on the active image
// document (which is put into the calibration state 5 meanwhile) and naming the result.
#pragma once

#include <QDialog>
#include <QPointer>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QPushButton;
class MeasurementHost;
class TMDIChild;
class TTarirationForm;

class TNewTarirationForm : public QDialog {
    Q_OBJECT
public:
    TNewTarirationForm(MeasurementHost& host, TTarirationForm& tarirationForm,
                       QWidget* parent = nullptr);

    // "Новая" in the calibration dialog: the measuring step, shown without blocking.
    void StartMeasuring();

    // The distance measured on the document, in pixels.
    float MeasuredDistance() const { return Distance; }
    TMDIChild* document() const { return Document; }

    QPushButton* HorButton = nullptr;
    QPushButton* VerButton = nullptr;
    QPushButton* CustomButton = nullptr;
    QLabel* NameLabel = nullptr;
    QLineEdit* TarirationNameEdit = nullptr;
    QLabel* SizeLabel = nullptr;
    QLineEdit* ValueEdit = nullptr;
    // The distance measured on the picture, in pixels, beside the length the user types for it.
    QLabel* MeasuredLabel = nullptr;
    QComboBox* RateComboBox = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormActivate();
    void FormClose();
    void SetMeasuring(bool measuring);
    void ImageMouseDown(const QPoint& at);
    void ImageMouseMove(const QPoint& at);
    void ImageMouseUp(const QPoint& at);
    QPoint PicturePoint(QMouseEvent* event) const;
    void OKButtonClick();
    void CancelButtonClick();
    void ShowTarirationFormLater();
    // A mode button pressed while naming: back to drawing on the picture.
    void ModeButtonClick();
    void UpdateOKButton();

    MeasurementHost& Host;
    TTarirationForm& TarirationForm;
    QPointer<TMDIChild> Document;
    bool Armed = false;
    bool StateSaved = false;
    unsigned SavedState = 0;
    bool Dragging = false;
    QPoint Start;
    float Distance = 0;
    bool Naming = false;
    bool MeasureAgain = false;
    // The length typed for the last calibration made, offered for the next one: calibrating
    // several objectives against the same micrometer slide repeats it.
    QString LastValue;
};
