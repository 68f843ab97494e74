/*
 * Tests of the panel's zip command, driven through ZIP1Click. Each test builds files in a
 * temporary tree, opens one panel on the source and one on the target, and marks names. It then
 * scripts the archive-name dialog and the message boxes, and checks the proposed path, the
 * archive's listing from Contents, and every text that boxes collected, in order. The archive is
 * always proposed in the other panel's directory. Later tests cover links, a run stopped from its
 * progress window, and an event loop that keeps answering while zip works.
 */
#include "ZipCommandsFixture.h"
#include "support/LoopWatch.h"
#include "support/RandomBytes.h"
#include "support/gl/GlTestHelpers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <optional>

namespace {

// Runs during static initialization, so the OpenGL setup happens before any test body; nothing in
// this file reads the value.
const bool glReady = testsupport::useProgramOpenGLSetup();

TEST_F(PanelCommands, ZipProposesAnArchiveInTheSiblingAndPacksTheMarkedNamesByTheirBytes)
{
    // Names that start with a dash or a dot, and names given as raw bytes, check that each marked
    // name reaches zip unchanged and never as an option.
    tree.File("a/report.txt", "report");
    tree.File("a/-m", "dash");
    tree.File("a/.hidden", "dot");
    tree.File("a/\xff.txt", "bytes");
    tree.File("a/\xef\xbf\xbd.txt", "lookalike");
    Open(tree.Path("a"), tree.Dir("b"));
    std::string proposed;
    Mark(*left, {"report.txt"});
    // With no path as the last argument the dialog is accepted as offered, and proposed receives
    // the offered path.
    AnswerZipDialog(boxes, QDialog::Accepted, &proposed);
    left->ZIP1Click();
    // With one file marked, the proposal is that file's stem plus .zip in the sibling directory:
    // report.txt gives b/report.zip.
    EXPECT_EQ(proposed, tree.Path("b/report.zip"));
    EXPECT_EQ(Contents(tree.Path("b/report.zip")), "report.txt\n");
    EXPECT_TRUE(Lists(*right, "report.zip")) << "the sibling shows the new archive";
    Mark(*left, {"\xff.txt"});
    // A path as the last argument replaces the offered name, so the archive lands in odd.zip.
    AnswerZipDialog(boxes, QDialog::Accepted, nullptr, tree.Path("b/odd.zip"));
    left->ZIP1Click();
    EXPECT_EQ(Contents(tree.Path("b/odd.zip")), "\xff.txt\n") << "a name that is not text packed by its own bytes";

    // The ".." mark is ignored, and with two real entries the proposal takes the directory's name
    // instead: a gives b/a.zip.
    Mark(*left, {"-m", ".hidden", ".."});
    AnswerZipDialog(boxes, QDialog::Accepted, &proposed, tree.Path("b/all.zip"));
    left->ZIP1Click();
    EXPECT_EQ(proposed, tree.Path("b/a.zip"));
    EXPECT_EQ(Contents(tree.Path("b/all.zip")), "-m\n.hidden\n");
    EXPECT_EQ(readFile(tree.Path("a/-m")), "dash") << "never zip's move mode";
    EXPECT_EQ(readFile(tree.Path("a/.hidden")), "dot");
    EXPECT_TRUE(boxes.texts().empty());

    // Each call clears boxes, marks report.txt again and queues the answer that the
    // existing-archive question will get.
    const auto packReportOntoAll = [&](MsgResult overwrite) {
        boxes.clear();
        Mark(*left, {"report.txt"});
        AnswerZipDialog(boxes, QDialog::Accepted, nullptr, tree.Path("b/all.zip"));
        boxes.answer(overwrite);
        left->ZIP1Click();
    };
    const std::string before = readFile(tree.Path("b/all.zip"));
    // Cancel at the overwrite question must leave all.zip byte for byte as it was.
    packReportOntoAll(MsgResult::Cancel);
    EXPECT_EQ(boxes.texts(), Texts{tree.Path("b/all.zip") + " file already exists, overwrite?"});
    EXPECT_EQ(readFile(tree.Path("b/all.zip")), before);

    packReportOntoAll(MsgResult::Yes);
    // After Yes, the listing holds only report.txt and none of the -m and .hidden entries it had
    // before.
    EXPECT_EQ(Contents(tree.Path("b/all.zip")), "report.txt\n") << "replaced, not added to";

    const std::string replaced = readFile(tree.Path("b/all.zip"));
    // With the marked file gone, zip cannot find the name and fails.
    ASSERT_EQ(unlink(tree.Path("a/report.txt").c_str()), 0);
    packReportOntoAll(MsgResult::Yes);
    // The first 56 characters are the fixed failure text with zip's exit status; zip's own output
    // follows them in the same box.
    EXPECT_EQ(boxes.texts().back().substr(0, 56), "compress is unsuccessful (zip ended with exit status 12)");
    EXPECT_NE(boxes.texts().back().find("zip warning: name not matched: report.txt"), std::string::npos)
        << "zip's own words";
    EXPECT_EQ(readFile(tree.Path("b/all.zip")), replaced) << "a failed pack keeps the old archive";
    EXPECT_EQ(Names(tree.Path("b")), (Texts{"all.zip", "odd.zip", "report.zip"})) << "and leaves nothing beside it";
}

TEST_F(PanelCommands, ZipNamesSeveralEntriesAfterTheDirectoryOrTheVolumeAndRefusesNothingMarked)
{
    tree.File("a/x", "x");
    Open(tree.Path("a"), tree.Dir("b"));
    // A mark on ".." alone counts as nothing marked, for zip and for unzip alike; each gives its
    // own refusal text.
    Mark(*left, {".."});
    left->ZIP1Click();
    left->unZIP1Click();
    Mark(*left, {"x", ".."});
    // With no other panel set, zip refuses before any dialog opens.
    right->SetOtherPanel(nullptr);
    left->SetOtherPanel(nullptr);
    left->ZIP1Click();
    EXPECT_EQ(boxes.texts(), (Texts{"No files selected", "No file selected", "other window is not valid"}));

    // A panel on the root directory marks every entry but "..", so the proposal must come from the
    // volume name.
    auto root = MakePanelOn(host, "/");
    root->SetOtherPanel(right.get());
    for (const auto& entry : root->dir.entries)
        entry->selected = entry->name != "..";
    std::string proposed;
    // With volume DATA the proposal is b/DATA.zip; with an empty volume it falls back to a fixed
    // name. The dialog is rejected each time, so nothing is packed.
    for (const char* volume : {"DATA", ""}) {
        root->dir.volume = volume;
        AnswerZipDialog(boxes, QDialog::Rejected, &proposed);
        root->ZIP1Click();
        EXPECT_EQ(proposed, tree.Path(std::string("b/") + (*volume ? volume : "pelvaxon") + ".zip"));
    }
}

TEST_F(PanelCommands, ZipStoresLinksAsLinksAndNothingBeyondTheMarkedNames)
{
    // These links point to a directory holding a key, to /, to the parent, to nothing, and to a
    // file by a relative path. The archive must store each one as a link and never follow it.
    tree.File("home/.ssh/id_key", "the user's private key");
    tree.File("a/m/sub/f", "packed");
    tree.Link(tree.Path("home/.ssh"), "a/m/keys");
    tree.Link("/", "a/m/root");
    tree.Link("..", "a/m/up");
    tree.Link("nowhere", "a/m/dangling");
    tree.Link("m/sub/f", "a/single");
    Open(tree.Path("a"), tree.Dir("b"));
    Mark(*left, {"m", "single"});
    AnswerZipDialog(boxes, QDialog::Accepted, nullptr, tree.Path("b/m.zip"));
    left->ZIP1Click();
    EXPECT_TRUE(boxes.texts().empty()) << "a dangling link is no failure";

    // The same entries as zip itself packs with -y, links as links.
    ASSERT_EQ(testsupport::runProgram({"sh", "-c", "cd \"$1\" && zip -qry \"$2\" -- m single", "sh", tree.Path("a"),
                                       tree.Path("reference.zip")}),
              0);
    const std::string listing = Contents(tree.Path("b/m.zip"));
    EXPECT_EQ(listing, Contents(tree.Path("reference.zip")));
    // Eight lines: m, m/sub, m/sub/f, the four links in m, and single.
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 8) << listing;
    // Searching the archive's raw bytes for the key's text shows that the link into home was not
    // followed.
    EXPECT_EQ(readFile(tree.Path("b/m.zip")).find("private key"), std::string::npos) << "the keys stay home";

    const std::string out = tree.Dir("out");
    // Unpacking with unzip and reading each link back shows that every target kept its exact text.
    ASSERT_EQ(testsupport::runProgram({"unzip", "-qq", tree.Path("b/m.zip"), "-d", out}), 0);
    EXPECT_EQ(LinkText(out + "/m/keys"), tree.Path("home/.ssh"));
    EXPECT_EQ(LinkText(out + "/m/root"), "/");
    EXPECT_EQ(LinkText(out + "/m/up"), "..");
    EXPECT_EQ(LinkText(out + "/m/dangling"), "nowhere");
    EXPECT_EQ(LinkText(out + "/single"), "m/sub/f");
    EXPECT_EQ(readFile(out + "/m/sub/f"), "packed");

    // An archive made inside the marked directory holds only what was there before.
    Mark(*left, {"m"});
    // The archive is written into a/m/sub, inside the directory being packed.
    AnswerZipDialog(boxes, QDialog::Accepted, nullptr, tree.Path("a/m/sub/inside.zip"));
    left->ZIP1Click();
    EXPECT_TRUE(boxes.texts().empty());
    const std::string inside = Contents(tree.Path("a/m/sub/inside.zip"));
    // Seven lines, the same entries under m as before, with neither the new archive nor the other
    // checked name among them.
    EXPECT_EQ(std::count(inside.begin(), inside.end(), '\n'), 7) << inside;
    EXPECT_EQ(inside.find(".pelvaxon"), std::string::npos) << inside;
    EXPECT_EQ(inside.find("inside.zip"), std::string::npos) << inside;
}

TEST_F(PanelCommands, AStoppedZipLeavesNoArchiveAndTheOldOneAsItWas)
{
    // Bytes that do not compress keep zip busy for a moment.
    tree.File("a/noise", randomBytes(16u << 20, 1));
    tree.File("b/old.zip", "the old archive");
    Open(tree.Path("a"), tree.Path("b"));
    // The callback answers true every time it is asked, so each run is stopped from its progress
    // window; titles records each window's caption.
    const ScopedStoppingProgress progress([](const ScopedStoppingProgress&) { return true; });
    // The first run writes a new archive. The second must first be allowed to replace old.zip, and
    // it is stopped in the same way.
    for (const char* archive : {"new.zip", "old.zip"}) {
        Mark(*left, {"noise"});
        AnswerZipDialog(boxes, QDialog::Accepted, nullptr, tree.Path("b/") + archive);
        boxes.answer(MsgResult::Yes); // replace old.zip
        left->ZIP1Click();
    }
    // Only the second run asks the overwrite question, so the two cancellations surround it.
    EXPECT_EQ(boxes.texts(),
              (Texts{"compress is unsuccessful: cancelled", tree.Path("b/old.zip") + " file already exists, overwrite?",
                     "compress is unsuccessful: cancelled"}));
    EXPECT_EQ(progress.titles, (Texts{"ZIP", "ZIP"}));
    EXPECT_EQ(Names(tree.Path("b")), Texts{"old.zip"}) << "nothing of zip's is left behind";
    EXPECT_EQ(readFile(tree.Path("b/old.zip")), "the old archive");
    // The source is still there at its full 16 MiB.
    EXPECT_EQ(readFile(tree.Path("a/noise")).size(), 16u << 20);
}

TEST_F(PanelCommands, ZipShowsAProgressWindowThatAnswersAndWhoseCancelEndsTheRun)
{
    // 48 MiB of random bytes keeps zip busy long enough for the window to appear and be cancelled.
    tree.File("a/noise", randomBytes(48u << 20, 2));
    Open(tree.Path("a"), tree.Dir("b"));
    Mark(*left, {"noise"});
    AnswerZipDialog(boxes, QDialog::Accepted, nullptr, tree.Path("b/noise.zip"));
    QElapsedTimer clock;
    qint64 shownAt = -1;
    std::optional<testsupport::LoopWatch> loop;
    QTimer timer;
    // Every 20 ms the handler looks for a visible progress dialog. At the first sighting it starts
    // loop; once more than 300 ms have passed it clicks the dialog's button, and only until
    // wasCanceled is set.
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QProgressDialog*>(window);
            if (!dialog || !dialog->isVisible())
                continue;
            if (shownAt < 0) {
                shownAt = now;
                loop.emplace();
            } else if (now - shownAt > 300 && !dialog->wasCanceled())
                QTest::mouseClick(dialog->findChild<QPushButton*>(), Qt::LeftButton);
        }
    });
    clock.start();
    timer.start();
    // ZIP1Click returns only when the run has ended, and the timer fires only while that call
    // keeps the event loop turning.
    left->ZIP1Click();
    timer.stop();
    ASSERT_GE(shownAt, 0) << "no progress window";
    // Stalls under 400 ms show that events were handled throughout the run.
    EXPECT_LT(loop->longestStallMs(), 400) << "the window stops answering while zip runs";
    EXPECT_EQ(boxes.texts(), Texts{"compress is unsuccessful: cancelled"});
    // The cancelled run leaves b empty, with no partial archive.
    EXPECT_TRUE(Names(tree.Path("b")).empty());
}

} // namespace
