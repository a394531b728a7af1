#pragma once
// Dialogs that answer at once: each question is answered from the queue of choices, or with its
// default button (what Return chooses) when the queue is empty; everything shown is recorded.
#include "platform/DesktopDialogs.h"

#include <deque>
#include <vector>

namespace pixoranda::test {

class RecordingDialogs final : public DesktopDialogs {
public:
    struct Alert {
        QString message;
        QString informativeText;
    };

    void beep() override { ++beeps; }
    void showAlert(const QString& message, const QString& informativeText) override
    {
        alerts.push_back({ message, informativeText });
    }
    int ask(const Question& question) override
    {
        questions.push_back(question);
        if (choices.empty())
            return question.defaultButton;
        const QString choice = choices.front();
        choices.pop_front();
        return int(question.buttons.indexOf(choice));
    }
    using DesktopDialogs::chooseImageFiles;
    QStringList chooseImageFiles(const QString& title, bool several) override
    {
        choosers.push_back({ title, several });
        return chosenFiles;
    }

    int beeps = 0;
    std::vector<Alert> alerts;
    std::vector<Question> questions;
    std::deque<QString> choices; // button titles, one per question
    struct Chooser {
        QString title;
        bool several = true;
    };
    std::vector<Chooser> choosers;
    QStringList chosenFiles; // what every open dialog answers; empty is a cancel
};

}
