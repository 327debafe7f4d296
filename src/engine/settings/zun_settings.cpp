// Loading and saving ZUN.ini.
#include "engine/settings/zun_settings.h"

#include <array>

#include "engine/core/error.h"
#include "engine/files/number_text.h"

namespace velmora {

namespace {

constexpr std::string_view kTarirationSection = "Tariration";
constexpr std::string_view kParametersSection = "Parameters";
constexpr std::string_view kMemorySection = "Memory";
constexpr std::string_view kMemoryBudgetKey = "Budget";

// A key of section "Parameters": an integer field (with the value a missing key reads as) or a
// folder field, in the order the keys are written.
struct ParameterKey {
    std::string_view key;
    std::int32_t TZUNParameters::*integer;
    std::string TZUNParameters::*text;
    std::int32_t missingDefault;
};

constexpr std::array<ParameterKey, 8> kParameterKeys{{
    {"PenWidth", &TZUNParameters::PenWidth, nullptr, 0},
    {"Color", &TZUNParameters::Color, nullptr, 0},
    {"ImagesPath", nullptr, &TZUNParameters::ImagesPath, 0},
    {"ReportsPath", nullptr, &TZUNParameters::ReportsPath, 0},
    {"SchemasPath", nullptr, &TZUNParameters::SchemasPath, 0},
    {"RDPath", nullptr, &TZUNParameters::RDPath, 0},
    {"CaptureHeight", &TZUNParameters::CaptureHeight, nullptr, 100},
    {"CaptureWidth", &TZUNParameters::CaptureWidth, nullptr, 100},
}};

std::string badValueWarning(const IniBadValue& bad) {
    return "В файле " + std::string(kSettingsFileName) + " значение \"" + bad.Text + "\" ключа " +
           bad.Key + " раздела [" + bad.Section +
           "] не является целым числом; взято значение по умолчанию " + bad.DefaultText + ".";
}

// One warning per line that looks like a section header but is none; `consequence` says what the
// user loses by it.
void warnMalformedHeaders(const IniDocument& document, std::string_view fileName,
                          std::string_view consequence, std::vector<std::string>& warnings) {
    for (const IniDocument::MalformedLine& line : document.malformedHeaders()) {
        warnings.push_back("В файле " + std::string(fileName) + " строка " +
                           std::to_string(line.Number) + " «" + line.Text +
                           "» не является заголовком раздела (нет «]» или имени раздела). " +
                           std::string(consequence));
    }
}

void writeAll(IniDocument& document, const ProgramSettings& settings) {
    document.writeString(kTarirationSection, "Name", settings.CurrentTariration.Name);
    for (const ParameterKey& key : kParameterKeys) {
        document.writeString(kParametersSection, key.key,
                             key.integer ? std::to_string(settings.Parameters.*key.integer)
                                         : settings.Parameters.*key.text);
    }
    writeAutoMeasureFlags(document, settings.AutoMeasureFlags);
    if (settings.MemoryBudgetMB != 0) {
        document.writeString(kMemorySection, kMemoryBudgetKey,
                             std::to_string(settings.MemoryBudgetMB));
    }
}

// Reads the parameters and flags of an existing file; missing keys take the defaults of a file
// that lacks them, which differ from those of a new file (a missing PenWidth reads as 0).
void readAll(const IniDocument& document, ProgramSettings& settings,
             std::vector<IniBadValue>& bad) {
    for (const ParameterKey& key : kParameterKeys) {
        if (!key.integer) {
            settings.Parameters.*key.text = document.readString(kParametersSection, key.key, "");
            continue;
        }
        settings.Parameters.*key.integer = key.missingDefault;
        const std::optional<std::string> stored = document.value(kParametersSection, key.key);
        if (!stored) {
            continue;
        }
        if (const std::optional<std::int32_t> number = parseInt32(*stored)) {
            settings.Parameters.*key.integer = *number;
        } else {
            bad.push_back({std::string(kParametersSection), std::string(key.key), *stored,
                           std::to_string(key.missingDefault)});
        }
    }
    settings.AutoMeasureFlags = readAutoMeasureFlags(document, kAutoMeasureSection, &bad);
    if (const std::optional<std::string> stored =
            document.value(kMemorySection, kMemoryBudgetKey)) {
        const std::optional<std::int32_t> megabytes = parseInt32(*stored);
        if (megabytes && *megabytes >= 0) {
            settings.MemoryBudgetMB = *megabytes;
        } else {
            bad.push_back(
                {std::string(kMemorySection), std::string(kMemoryBudgetKey), *stored, "0"});
        }
    }
}

}  // namespace

StartUpResult startUp(const std::filesystem::path& workingDir, char separator) {
    const IniFile tarirations(workingDir / kTarirationsFileName);
    StartUpResult result;
    if (!ensureTarirationFile(tarirations, separator)) {
        warnMalformedHeaders(tarirations.load(), kTarirationsFileName,
                             "Калибровки после неё не видны программе.", result.Warnings);
    }

    ProgramSettings& settings = result.Settings;
    settings.SettingsPath = workingDir / kSettingsFileName;
    const IniFile file(settings.SettingsPath);

    std::string tarirationName(kDefaultTarirationName);
    IniDocument document;
    const bool existing = file.exists();
    if (existing) {
        document = file.load();
        const std::size_t before = result.Warnings.size();
        warnMalformedHeaders(document, kSettingsFileName,
                             "Настройки после неё не прочитаны; исправьте файл: пока он такой, "
                             "программа не записывает в него настройки при выходе.",
                             result.Warnings);
        if (document.hasNulBytes()) {
            result.Warnings.push_back(
                "Файл " + std::string(kSettingsFileName) +
                " не похож на текстовый: в нём есть нулевые байты (возможно, это UTF-16 без "
                "метки порядка байтов). Сохраните его как UTF-8 или UTF-16 с меткой; пока он "
                "такой, программа не записывает в него настройки при выходе.");
        }
        settings.KeepFileAsIs = result.Warnings.size() > before;
        tarirationName = document.readString(kTarirationSection, "Name", kDefaultTarirationName);
    } else {
        // A new file holds the defaults; the struct members start out as exactly those.
        writeAll(document, settings);
        file.store(document);
    }

    TarirationLoad loaded = loadTariration(tarirations, tarirationName, separator);
    settings.CurrentTariration = std::move(loaded.Tariration);
    if (existing && !loaded.Found && document.value(kTarirationSection, "Name")) {
        result.Warnings.push_back("Калибровки «" + tarirationName + "», указанной в файле " +
                                  std::string(kSettingsFileName) + ", нет в файле " +
                                  std::string(kTarirationsFileName) +
                                  "; взяты размеры пикселя по умолчанию.");
    }
    result.Warnings.insert(result.Warnings.end(), loaded.Warnings.begin(), loaded.Warnings.end());

    if (existing) {
        std::vector<IniBadValue> bad;
        readAll(document, settings, bad);
        for (const IniBadValue& value : bad) {
            result.Warnings.push_back(badValueWarning(value));
        }
    }
    return result;
}

void saveSettings(const ProgramSettings& settings) {
    if (settings.SettingsPath.empty()) {
        throw Error("Не задан путь к файлу настроек");
    }
    if (settings.KeepFileAsIs) {
        return;
    }
    const IniFile file(settings.SettingsPath);
    IniDocument document = file.load();
    writeAll(document, settings);
    file.store(document);
}

}  // namespace velmora
