// The main window's start-up and close against real files in a temporary working directory.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <fstream>
#include <sstream>

#include "app/Main.h"
#include "scripted_prompts.h"

namespace {

// Reads in binary mode, so CR LF pairs and UTF-8 bytes come back unchanged and byte-exact
// comparisons hold; a file that cannot be opened yields an empty string.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Starts in an empty temporary folder: both ini files must appear during construction, and the
// close must write exactly the bytes that start-up wrote.
TEST(MainWindow, FirstStartCreatesBothFilesAndCloseRewritesTheSame) {
    QTemporaryDir dir;
    const std::filesystem::path work = dir.path().toStdString();
    ScriptedPrompts prompts;
    std::string createdZun;
    {
        TMainForm form(prompts, work);
        EXPECT_EQ(form.windowTitle(), QStringLiteral(" Velmora"));
        ASSERT_TRUE(std::filesystem::exists(work / "ZUN.ini"));
        ASSERT_TRUE(std::filesystem::exists(work / "Tarirations.ini"));
        // The snapshot is taken right after construction, before show and close, so it holds what
        // start-up alone produced.
        createdZun = readFile(work / "ZUN.ini");
        EXPECT_EQ(form.settings().CurrentTariration.Name, "DEFAULT TARIRATION");
        EXPECT_EQ(form.settings().Parameters.PenWidth, 1);
        form.show();
        form.close();
    }
    EXPECT_EQ(readFile(work / "ZUN.ini"), createdZun);
    // A clean first start must not report anything.
    EXPECT_TRUE(prompts.messages.isEmpty());
}

TEST(MainWindow, ChangedSettingReachesTheFileAtClose) {
    QTemporaryDir dir;
    const std::filesystem::path work = dir.path().toStdString();
    ScriptedPrompts prompts;
    {
        TMainForm form(prompts, work);
        // Changed only in memory; the assertion below shows that close carries it into ZUN.ini.
        form.settings().Parameters.CaptureWidth = 640;
        form.show();
        form.close();
    }
    // Matches the key=value text, not a parsed value.
    EXPECT_NE(readFile(work / "ZUN.ini").find("CaptureWidth=640"), std::string::npos);
}

TEST(MainWindow, BadIntegerInSettingsIsReportedNotFatal) {
    QTemporaryDir dir;
    const std::filesystem::path work = dir.path().toStdString();
    {
        // The inner scope flushes and closes the stream before the form reads the file.
        std::ofstream out(work / "ZUN.ini");
        out << "[Parameters]\nPenWidth=thick\n";
    }
    ScriptedPrompts prompts;
    TMainForm form(prompts, work);
    form.show();
    // Pending events run before the checks, so any report raised around start-up has reached the
    // prompts by then.
    QApplication::processEvents();
    // The unreadable integer falls to 0, and the single report names both the key and the file.
    EXPECT_EQ(form.settings().Parameters.PenWidth, 0);
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].contains("PenWidth"));
    EXPECT_TRUE(prompts.messages[0].contains("ZUN.ini"));
}

// The first store has the calibration but with pixel sizes of 0; the second lacks the calibration
// named in ZUN.ini. Each case must yield a message containing its expected text.
TEST(MainWindow, StartUpSaysWhatIsWrongWithTheCurrentCalibration) {
    const struct {
        const char* store;
        const char* said;
    } cases[] = {
        {"[Латунь]\nXValue=0\nYValue=0\nXRate=0,001\nYRate=0,001\n",
         "размер пикселя калибровки «Латунь» (ключ XValue) равен 0"},
        {"[Сталь]\nXValue=0,2\n", "Калибровки «Латунь», указанной в файле ZUN.ini, нет"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const std::filesystem::path work = dir.path().toStdString();
        // Each temporary stream is flushed and closed at the end of its statement, before the form
        // starts.
        std::ofstream(work / "Tarirations.ini") << c.store;
        std::ofstream(work / "ZUN.ini") << "[Tariration]\nName=Латунь\n";
        ScriptedPrompts prompts;
        TMainForm form(prompts, work);
        form.show();
        QApplication::processEvents();
        // The failure output joins every message with '|', so an unexpected text is visible.
        ASSERT_FALSE(prompts.messages.isEmpty());
        EXPECT_TRUE(prompts.messages[0].contains(QString::fromUtf8(c.said)))
            << prompts.messages.join('|').toStdString();
        // The name stays, so a repaired store works at the next start; the sizes are usable.
        const velmora::TTariration& current = form.settings().CurrentTariration;
        EXPECT_EQ(current.Name, "Латунь");
        EXPECT_EQ(current.XValue, velmora::kDefaultPixelSize);
        EXPECT_EQ(current.YValue, velmora::kDefaultPixelSize);
    }
}

TEST(MainWindow, SettingsFileWithABrokenHeaderIsReportedAndLeftAsItWas) {
    QTemporaryDir dir;
    const std::filesystem::path work = dir.path().toStdString();
    const std::string broken =
        "[Tariration]\r\nName=DEFAULT TARIRATION\r\n[Parameters\r\n"
        "PenWidth=3\r\nImagesPath=/data/шлифы\r\n";
    // Binary mode keeps the CR LF pairs, so the comparison at the end is byte-exact.
    std::ofstream(work / "ZUN.ini", std::ios::binary) << broken;
    ScriptedPrompts prompts;
    {
        TMainForm form(prompts, work);
        form.show();
        QApplication::processEvents();
        ASSERT_EQ(prompts.messages.size(), 1);
        EXPECT_TRUE(prompts.messages[0].contains(QStringLiteral("ZUN.ini строка 3 «[Parameters»")))
            << prompts.messages[0].toStdString();
        // This change would alter a rewritten file, so the equality check below proves nothing was
        // written over the broken file.
        form.settings().Parameters.CaptureWidth = 640;
        form.close();
    }
    EXPECT_EQ(readFile(work / "ZUN.ini"), broken);
    // Closing adds no second message.
    EXPECT_EQ(prompts.messages.size(), 1);
}

TEST(MainWindow, UnusableWorkingFolderStartsOnDefaults) {
    QTemporaryDir dir;
    // The subfolder "gone" is never created, so neither file can be read or written.
    const std::filesystem::path work = std::filesystem::path(dir.path().toStdString()) / "gone";
    ScriptedPrompts prompts;
    {
        TMainForm form(prompts, work);
        form.show();
        QApplication::processEvents();
        // Equal to a default-constructed parameter set, so nothing was read.
        EXPECT_EQ(form.settings().Parameters, velmora::TZUNParameters{});
        EXPECT_EQ(form.settings().CurrentTariration.Name, "DEFAULT TARIRATION");
        ASSERT_EQ(prompts.messages.size(), 1);
        EXPECT_TRUE(prompts.messages[0].contains(QStringLiteral("Tarirations.ini")));
        form.close();  // the settings cannot be written either: said, and the program still ends
        EXPECT_FALSE(form.isVisible());
    }
    // The failed write at close adds a second message, and the window still hides.
    EXPECT_EQ(prompts.messages.size(), 2);
}

}  // namespace
