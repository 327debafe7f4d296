// The main window's start-up and close against real files in a temporary working directory.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <fstream>
#include <sstream>

#include "app/Main.h"
#include "scripted_prompts.h"

namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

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
        createdZun = readFile(work / "ZUN.ini");
        EXPECT_EQ(form.settings().CurrentTariration.Name, "DEFAULT TARIRATION");
        EXPECT_EQ(form.settings().Parameters.PenWidth, 1);
        form.show();
        form.close();
    }
    EXPECT_EQ(readFile(work / "ZUN.ini"), createdZun);
    EXPECT_TRUE(prompts.messages.isEmpty());
}

TEST(MainWindow, ChangedSettingReachesTheFileAtClose) {
    QTemporaryDir dir;
    const std::filesystem::path work = dir.path().toStdString();
    ScriptedPrompts prompts;
    {
        TMainForm form(prompts, work);
        form.settings().Parameters.CaptureWidth = 640;
        form.show();
        form.close();
    }
    EXPECT_NE(readFile(work / "ZUN.ini").find("CaptureWidth=640"), std::string::npos);
}

TEST(MainWindow, BadIntegerInSettingsIsReportedNotFatal) {
    QTemporaryDir dir;
    const std::filesystem::path work = dir.path().toStdString();
    {
        std::ofstream out(work / "ZUN.ini");
        out << "[Parameters]\nPenWidth=thick\n";
    }
    ScriptedPrompts prompts;
    TMainForm form(prompts, work);
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(form.settings().Parameters.PenWidth, 0);
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].contains("PenWidth"));
    EXPECT_TRUE(prompts.messages[0].contains("ZUN.ini"));
}

TEST(MainWindow, UnusableWorkingFolderStartsOnDefaults) {
    QTemporaryDir dir;
    const std::filesystem::path work = std::filesystem::path(dir.path().toStdString()) / "gone";
    ScriptedPrompts prompts;
    {
        TMainForm form(prompts, work);
        form.show();
        QApplication::processEvents();
        EXPECT_EQ(form.settings().Parameters, velmora::TZUNParameters{});
        EXPECT_EQ(form.settings().CurrentTariration.Name, "DEFAULT TARIRATION");
        ASSERT_EQ(prompts.messages.size(), 1);
        EXPECT_TRUE(prompts.messages[0].contains(QStringLiteral("Tarirations.ini")));
        form.close();  // the settings cannot be written either: said, and the program still ends
        EXPECT_FALSE(form.isVisible());
    }
    EXPECT_EQ(prompts.messages.size(), 2);
}

}  // namespace
