// Scheme steps of the automatic measurement and of the calibration.
#include "measurement/MeasurementSteps.h"

#include "engine/files/number_text.h"
#include "measurement/MeasurementHost.h"

SchemeValues tabulationStepValues(const velmora::TAutoMeasureFlags& flags) {
    SchemeValues values;
    for (const velmora::AutoMeasureFlagKey& key : velmora::kAutoMeasureFlagKeys) {
        values.emplace_back(QString::fromUtf8(key.Key.data(), static_cast<int>(key.Key.size())),
                            QString::fromUtf8(velmora::flagText(flags.*key.Member).data()));
    }
    return values;
}

SchemeValues tarirationStepValues(const velmora::TTariration& tariration, char separator) {
    auto number = [separator](float value) {
        return QString::fromStdString(velmora::formatGeneral(value, separator));
    };
    return {{QStringLiteral("Name"), QString::fromStdString(tariration.Name)},
            {QStringLiteral("XValue"), number(tariration.XValue)},
            {QStringLiteral("YValue"), number(tariration.YValue)},
            {QStringLiteral("XRate"), number(tariration.XRate)},
            {QStringLiteral("YRate"), number(tariration.YRate)}};
}

void recordTabulationStep(MeasurementHost& host, const velmora::TAutoMeasureFlags& flags) {
    host.RecordStep(QStringLiteral("Tabulation"), tabulationStepValues(flags));
}

void recordTarirationStep(MeasurementHost& host, const velmora::TTariration& tariration) {
    host.RecordStep(QStringLiteral("Tariration"),
                    tarirationStepValues(tariration, host.decimalSeparator()));
}
