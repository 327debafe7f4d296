// Reading the numbers of the dialogs' edits.
#include "processing/EditNumbers.h"

#include <optional>

#include "engine/core/error.h"
#include "engine/files/number_text.h"

std::int32_t integerOfText(const QString& text) {
    const std::optional<std::int32_t> value = velmora::parseInt32(text.toStdString());
    if (!value) {
        throw velmora::Error("\"" + text.toStdString() + "\" не является целым числом.");
    }
    return *value;
}

double realOfText(const QString& text, char separator) {
    const std::optional<double> value = velmora::parseReal(text.toStdString(), separator);
    if (!value) {
        throw velmora::Error("\"" + text.toStdString() + "\" не является числом.");
    }
    return *value;
}
