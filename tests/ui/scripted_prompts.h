// Prompts for tests: records every message and question and answers from queues the test fills.
// An unexpected question fails the test and is answered as if cancelled.
#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <deque>
#include <vector>

#include "kit/Prompts.h"

class ScriptedPrompts : public Prompts {
public:
    void message(QWidget*, const QString& text) override { messages << text; }

    Answer askYesNoCancel(QWidget*, const QString& text) override {
        questions << text;
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << text.toStdString();
            return Answer::Cancel;
        }
        const Answer answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::optional<FileChoice> openFile(QWidget*, const FileDialogRequest& request) override {
        openRequests.push_back(request);
        return next(openAnswers, "open dialog");
    }

    std::optional<FileChoice> saveFile(QWidget*, const FileDialogRequest& request) override {
        saveRequests.push_back(request);
        return next(saveAnswers, "save dialog");
    }

    std::optional<QColor> chooseColor(QWidget*, const QColor&) override {
        return next(colorAnswers, "colour dialog");
    }

    QString chooseFolder(QWidget*, const QString& start) override {
        folderStarts << start;
        const std::optional<QString> chosen = next(folderAnswers, "folder chooser");
        return chosen ? *chosen : start;
    }

    QStringList messages;
    QStringList questions;
    std::deque<Answer> answers;
    std::deque<std::optional<FileChoice>> openAnswers;
    std::deque<std::optional<FileChoice>> saveAnswers;
    std::deque<std::optional<QColor>> colorAnswers;
    std::deque<std::optional<QString>> folderAnswers;  // nullopt: the user cancels
    std::vector<FileDialogRequest> openRequests;
    std::vector<FileDialogRequest> saveRequests;
    QStringList folderStarts;

private:
    template <typename T>
    std::optional<T> next(std::deque<std::optional<T>>& queue, const char* what) {
        if (queue.empty()) {
            ADD_FAILURE() << "unexpected " << what;
            return std::nullopt;
        }
        if (!queue.front()) {
            queue.pop_front();
            return std::nullopt;
        }
        T answer = *queue.front();
        queue.pop_front();
        return answer;
    }
};
