#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// Every message box, question and beep of the system goes through this seam, so that a test
// can answer questions and read what was shown.
class Messages {
public:
    enum class Icon { None, Error, Question, Information, Warning };
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
    enum class Answer { Ok, Cancel, Yes, No };

    virtual ~Messages() = default;
    // A message with one OK button; an empty title shows the application title "ゼコ君".
    virtual void show(Icon icon, const QString& title, const QString& text) = 0;
    // A question; returns the button chosen. Esc answers Cancel, or No on a Yes/No box.
    virtual Answer ask(Icon icon, const QString& title, const QString& text, Buttons buttons,
                       Answer defaultAnswer) = 0;
    virtual void beep() = 0;
};

// Records everything and answers questions from a queue (default: the first button; いいえ on
// the save question, which goes on as if it had not been asked).
class RecordingMessages : public Messages {
public:
    struct Shown {
        Icon icon;
        QString title;
        QString text;
        bool question;
    };
    void show(Icon icon, const QString& title, const QString& text) override {
        shown.append({icon, title, text, false});
        if (onShow)
            onShow();
    }
    Answer ask(Icon icon, const QString& title, const QString& text, Buttons buttons,
               Answer) override {
        shown.append({icon, title, text, true});
        if (!answers.isEmpty())
            return answers.takeFirst();
        if (buttons == Buttons::YesNoCancel)
            return Answer::No;
        return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
    }
    void beep() override { ++beeps; }

    QList<Shown> shown;
    QList<Answer> answers;
    int beeps = 0;
    std::function<void()> onShow;
};
