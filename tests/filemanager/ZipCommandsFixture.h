#pragma once

// What the tests of the ZIP and unZIP commands share: the zip dialog answered by the script,
// archives listed by zipinfo, directories listed, and a progress window that stops the run
// when the test says so.

#include "PanelCommandsFixture.h"
#include "ZipArchiveBytes.h"
#include "filemanager/CommandProgress.h"
#include "support/ProgramRun.h"

#include <QLineEdit>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

// The names an archive holds, one a line, as zipinfo lists them.
inline std::string Contents(const std::string& archive)
{
    std::string listing;
    EXPECT_EQ(testsupport::runProgram({"zipinfo", "-1", archive}, &listing), 0) << archive;
    return listing;
}

// The names in a directory, sorted.
inline Texts Names(const std::string& directory)
{
    Texts names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What a link says, or "(no link)".
inline std::string LinkText(const std::string& path)
{
    char text[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), text, sizeof text);
    return length < 0 ? std::string("(no link)") : std::string(text, static_cast<std::size_t>(length));
}

inline std::int64_t SizeOf(const std::string& path)
{
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 ? status.st_size : -1;
}

// The next zip dialog: its proposal is kept in *proposed; it ends with result, holding the
// text given (the proposal when none).
inline void AnswerZipDialog(testsupport::ScriptedMessages& boxes, int result, std::string* proposed = nullptr,
                            std::string text = {})
{
    boxes.answerModal(result, [proposed, text](QDialog& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>("dirnameEdit");
        if (proposed)
            *proposed = edit->text().toStdString();
        if (!text.empty())
            edit->setText(QString::fromStdString(text));
    });
}

// While it lives, the commands' progress windows record what they are told here and stop
// the work once `stop`, given the record, says so; asked at every step.
class ScopedStoppingProgress {
public:
    explicit ScopedStoppingProgress(std::function<bool(const ScopedStoppingProgress&)> stop) : stop_(std::move(stop))
    {
        SetCommandProgressSource([this](const std::string& title) {
            titles.push_back(title);
            return std::unique_ptr<platform::OperationProgress>(std::make_unique<Window>(*this));
        });
    }
    ~ScopedStoppingProgress() { SetCommandProgressSource(nullptr); }
    ScopedStoppingProgress(const ScopedStoppingProgress&) = delete;
    ScopedStoppingProgress& operator=(const ScopedStoppingProgress&) = delete;

    Texts titles;
    Texts items;
    std::uint64_t work = 0;
    std::uint64_t done = 0;
    int steps = 0;
    bool stopped = false;

private:
    class Window final : public platform::OperationProgress {
    public:
        explicit Window(ScopedStoppingProgress& record) : record_(record) {}
        void addWork(std::uint64_t bytes) override { record_.work += bytes; }
        bool beginItem(const std::string& item) override
        {
            record_.items.push_back(item);
            return record_.Step();
        }
        bool advance(std::uint64_t bytes) override
        {
            record_.done += bytes;
            return record_.Step();
        }

    private:
        ScopedStoppingProgress& record_;
    };

    bool Step()
    {
        ++steps;
        stopped = stopped || stop_(*this);
        return !stopped;
    }

    std::function<bool(const ScopedStoppingProgress&)> stop_;
};
