// unZIP on archives made to be hostile, damaged or too large, against what unzip itself does.
#include "ZipCommandsFixture.h"
#include "support/PrivateMount.h"
#include "support/gl/GlTestHelpers.h"

namespace {

// This is evaluated during static initialization, so the OpenGL setup happens before any test in
// this file runs.
const bool glReady = testsupport::useProgramOpenGLSetup();

class Unzip : public PanelCommands {
protected:
    // Marks the archive in the left panel and unpacks it into the directory the dialog proposes.
    void UnzipMarked(const std::string& archive)
    {
        // The left panel is returned to its listing directory and refreshed so Mark finds the
        // archive among the current files.
        left->ChangeToListingDir();
        left->RefreshListing(false);
        Mark(*left, {archive});
        // The dialog answer is queued before the click because the dialog is modal and takes the
        // next scripted answer when it opens.
        AnswerZipDialog(boxes, QDialog::Accepted);
        left->unZIP1Click();
    }
    bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

TEST_F(Unzip, UnzipMakesTheTargetOnRequestAndOverwritesOnlyWhenAllowed)
{
    tree.File("src/one", "new one");
    ASSERT_EQ(testsupport::runProgram({"zip", "-q", "-j", tree.Path("a/pack.zip"), tree.Path("src/one")}), 0);
    Open(tree.Path("a"), tree.Dir("b"));
    left->ChangeToListingDir();
    left->RefreshListing(false);
    Mark(*left, {"pack.zip"});
    AnswerZipDialog(boxes, QDialog::Accepted, nullptr, tree.Path("b/made"));
    // Scripted answers are taken in order: the dialog first, then this Yes to the create question.
    boxes.answer(MsgResult::Yes); // create the directory
    left->unZIP1Click();
    EXPECT_EQ(readFile(tree.Path("b/made/one")), "new one");
    EXPECT_EQ(boxes.texts(), Texts{tree.Path("b/made") + " directory does not exist, try to create?"})
        << "nothing there to overwrite";

    tree.File("b/one", "old one");
    // b/one now collides with the archive's only entry, so each run asks, defaulting to No. No
    // keeps the old text; Yes replaces it.
    for (MsgResult overwrite : {MsgResult::No, MsgResult::Yes}) {
        boxes.clear();
        Mark(*left, {"pack.zip"});
        std::string proposed;
        AnswerZipDialog(boxes, QDialog::Accepted, &proposed);
        boxes.answer(overwrite);
        left->unZIP1Click();
        // The proposal is the right panel's directory with a trailing slash.
        EXPECT_EQ(proposed, tree.Path("b") + "/");
        EXPECT_EQ(boxes.texts(), Texts{"overwrite existing files?"});
        EXPECT_EQ(boxes.buttons(), std::vector<platform::MsgButtons>{platform::MsgButtons::YesNoDefaultNo});
        EXPECT_EQ(readFile(tree.Path("b/one")), overwrite == MsgResult::Yes ? "new one" : "old one");
    }

    // Other files in the target are no reason to ask.
    boxes.clear();
    tree.File("b/other", "other");
    // With b/one gone, no entry collides with anything; b/other alone brings no question.
    ASSERT_EQ(unlink(tree.Path("b/one").c_str()), 0);
    Mark(*left, {"pack.zip"});
    AnswerZipDialog(boxes, QDialog::Accepted);
    left->unZIP1Click();
    EXPECT_TRUE(boxes.texts().empty());
    EXPECT_EQ(readFile(tree.Path("b/one")), "new one");
}

TEST_F(Unzip, UnzipWritesNothingOutsideItsTarget)
{
    tree.Dir("a");
    ASSERT_EQ(testsupport::runProgram({"python3", "-c",
                                       "import sys, zipfile\n"
                                       "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                       "    z.writestr('../evil', 'evil')\n"
                                       "    z.writestr('/abs', 'abs')\n",
                                       tree.Path("a/evil.zip")}),
              0);
    Open(tree.Path("a"), tree.Dir("x/in"));
    // ".." is marked along with the archive; the checks below show that nothing lands above x/in.
    Mark(*left, {"evil.zip", ".."});
    AnswerZipDialog(boxes, QDialog::Accepted);
    left->unZIP1Click();
    // "../evil", taken from x/in, would reach x/evil; "/abs" would reach the root.
    EXPECT_FALSE(Exists(tree.Path("x/evil")));
    EXPECT_FALSE(Exists("/abs"));
    EXPECT_EQ(readFile(tree.Path("x/in/evil")), "evil");
    // unzip's warnings about the paths it mended are shown; a question there is none.
    const std::string warned = "unZIP is done, but unzip warned:\n"
                               "warning:  skipped \"../\" path component(s) in ../evil\n"
                               "warning:  stripped absolute path spec from /abs";
    EXPECT_EQ(boxes.texts(), Texts{warned});
    // The entry lands as "evil", so that is what may be overwritten.
    boxes.clear();
    Mark(*left, {"evil.zip"});
    AnswerZipDialog(boxes, QDialog::Accepted);
    boxes.answer(MsgResult::No);
    left->unZIP1Click();
    // After No, the warnings still follow the question, which shows that unzip ran, only without
    // overwriting.
    EXPECT_EQ(boxes.texts(), (Texts{"overwrite existing files?", warned}));

    boxes.clear();
    Mark(*left, {"evil.zip"});
    // The target lies two levels below a missing directory. Creating it fails after Yes, and no
    // warnings follow, so unzip never ran.
    const std::string deeper = tree.Root() + "/x/missing/deeper";
    AnswerZipDialog(boxes, QDialog::Accepted, nullptr, deeper);
    boxes.answer(MsgResult::Yes);
    left->unZIP1Click();
    EXPECT_EQ(boxes.texts(),
              (Texts{deeper + " directory does not exist, try to create?", "Error creating directory " + deeper}));
}

TEST_F(Unzip, AsksAboutEveryNameUnzipWillWriteByItsBytes)
{
    const std::string archive =
        tree.File("a/odd.zip", ziptest::Archive({ziptest::Entry("a\nb", "new ab"), ziptest::Entry("\001c", "new c")}));
    std::string listing;
    ASSERT_EQ(testsupport::runProgram({"unzip", "-Z1", archive}, &listing), 0);
    // The listing shows the control bytes in caret form. A check built from it would look for
    // "a^Jb" and miss b/ab, which is what unzip really writes.
    EXPECT_EQ(listing, "a^Jb\n^Ac\n") << "the names as unzip lists them are not the names it writes";
    tree.File("b/ab", "old ab");
    Open(tree.Path("a"), tree.Path("b"));
    // No keeps ab, yet c, which collides with nothing, is still written.
    boxes.answer(MsgResult::No);
    UnzipMarked("odd.zip");
    EXPECT_EQ(boxes.texts(), Texts{"overwrite existing files?"});
    EXPECT_EQ(readFile(tree.Path("b/ab")), "old ab");
    EXPECT_EQ(readFile(tree.Path("b/c")), "new c");
    boxes.clear();
    boxes.answer(MsgResult::Yes);
    UnzipMarked("odd.zip");
    EXPECT_EQ(boxes.texts(), Texts{"overwrite existing files?"});
    EXPECT_EQ(readFile(tree.Path("b/ab")), "new ab");
}

TEST_F(Unzip, WhatDoesNotFitIsRefusedWithBothFiguresWhereUnzipWouldFillTheDisk)
{
    const std::string small = tree.Dir("small");
    const testfs::TmpfsMount disk(small, "size=1m");
    ASSERT_TMPFS_MOUNTED(disk);
    const std::string archive = tree.File(
        "a/zeros.zip",
        ziptest::Archive({ziptest::Entry("zeros").Deflated(ziptest::DeflatedZeros(64u << 20)).Declares(64u << 20)}));
    Open(tree.Path("a"), small);
    UnzipMarked("zeros.zip");
    // The refusal gives both figures: 64 << 20 declared bytes against the 1 MiB tmpfs, and nothing
    // is written.
    EXPECT_EQ(boxes.texts(), Texts{"cannot unZIP " + archive + ": its files need 67108864 bytes, and " + small
                                   + "/ has 1048576 bytes free"});
    EXPECT_TRUE(Names(small).empty());

    // Over a file of the same size it fits: the old file goes first.
    tree.File("a/same.zip", ziptest::Archive({ziptest::Entry("same")
                                                  .Deflated(ziptest::DeflatedZeros(800u << 10),
                                                            ZipCrc32(std::string(800u << 10, '\0')))
                                                  .Declares(800u << 10)}));
    // 800 KiB of 'o' already fills most of the 1 MiB disk. The 800 KiB entry fits only because the
    // space of the file it replaces is counted as free.
    tree.File("small/same", std::string(800u << 10, 'o'));
    boxes.clear();
    boxes.answer(MsgResult::Yes);
    UnzipMarked("same.zip");
    EXPECT_EQ(boxes.texts(), Texts{"overwrite existing files?"});
    EXPECT_EQ(readFile(small + "/same"), std::string(800u << 10, '\0'));
    // Removing it leaves the disk as empty as for the first refusal, so the unzip run below shows
    // what happens without the check.
    ASSERT_EQ(unlink((small + "/same").c_str()), 0);

    // unzip alone writes until the disk is full and leaves the cut file.
    EXPECT_EQ(testsupport::runProgram({"unzip", "-qq", archive, "-d", small}), 50);
    EXPECT_GT(SizeOf(small + "/zeros"), 0);
}

TEST_F(Unzip, AFailedRunRemovesTheFileItWasWritingAndShowsUnzipsWords)
{
    const std::string small = tree.Dir("small");
    const testfs::TmpfsMount disk(small, "size=1m");
    ASSERT_TMPFS_MOUNTED(disk);
    // The second entry claims 1000 bytes and unpacks to 8 MiB: no check beforehand can tell.
    tree.File("a/liar.zip",
              ziptest::Archive({ziptest::Entry("first", "complete"),
                                ziptest::Entry("liar").Deflated(ziptest::DeflatedZeros(8u << 20)).Declares(1000)}));
    Open(tree.Path("a"), small);
    UnzipMarked("liar.zip");
    ASSERT_EQ(boxes.texts().size(), 1u);
    const std::string& said = boxes.texts().front();
    EXPECT_EQ(said.substr(0, said.find('\n')), "unZIP is unsuccessful (unzip ended with exit status 50)");
    EXPECT_TRUE(Contains(said, "\nliar:  write error (disk full?)")) << said;
    // The unfinished file is named after unzip's own output and removed, while the whole first
    // entry stays.
    EXPECT_EQ(said.substr(said.rfind("\nRemoved")), "\nRemoved as unfinished:\n  liar");
    EXPECT_EQ(Names(small), Texts{"first"});
    EXPECT_EQ(readFile(small + "/first"), "complete");
}

TEST_F(Unzip, AFileThatIsNoArchiveIsToldFromAFailedExtraction)
{
    const std::string whole = ziptest::Archive({ziptest::Entry("one"), ziptest::Entry("two")});
    tree.File("a/empty.zip", "");
    tree.File("a/text.zip", "just some text\n");
    // Cutting 30 bytes removes the whole 22-byte end record, so the reader finds no archive at all
    // rather than a damaged one.
    tree.File("a/cut.zip", whole.substr(0, whole.size() - 30));
    tree.File("a/broken.zip", ziptest::Archive({ziptest::Entry("good", "fine"),
                                                ziptest::Entry("bad").Deflated("\xff\xff\xff").Declares(100)}));
    Open(tree.Path("a"), tree.Dir("b"));
    for (const char* name : {"empty.zip", "text.zip", "cut.zip", "broken.zip"})
        UnzipMarked(name);
    // The path ends with a slash so the archive names append directly.
    const std::string cannot = "cannot unZIP " + tree.Path("a/");
    ASSERT_EQ(boxes.texts().size(), 4u);
    // The first three are refused by the directory reader before unzip runs; the fourth comes from
    // unzip itself, which fails while inflating.
    EXPECT_EQ(boxes.texts()[0], cannot + "empty.zip: the file is empty, not a zip archive");
    EXPECT_EQ(boxes.texts()[1], cannot + "text.zip: the file is not a zip archive");
    EXPECT_EQ(boxes.texts()[2], cannot + "cut.zip: the file is not a zip archive");
    EXPECT_EQ(boxes.texts()[3], "unZIP is unsuccessful (unzip ended with exit status 2)\n"
                                "  inflating: bad\n"
                                "  error:  invalid compressed data to inflate\n"
                                "Removed as unfinished:\n"
                                "  bad");
    EXPECT_EQ(Names(tree.Path("b")), Texts{"good"});
}

TEST_F(Unzip, AnEncryptedEntryIsSkippedWithoutAskingForItsPassword)
{
    tree.File("src/secret", "secret");
    tree.File("src/plain", "plain");
    const std::string archive = tree.Path("a/locked.zip");
    // The secret entry is stored encrypted, then the plain entry is added to the same archive
    // without a password.
    ASSERT_EQ(testsupport::runProgram({"zip", "-qj", "-P", "password", archive, tree.Path("src/secret")}), 0);
    ASSERT_EQ(testsupport::runProgram({"zip", "-qj", archive, tree.Path("src/plain")}), 0);
    Open(tree.Path("a"), tree.Dir("b"));
    UnzipMarked("locked.zip");
    ASSERT_EQ(boxes.texts().size(), 1u);
    EXPECT_TRUE(Contains(boxes.texts().front(), "skipping: secret")) << boxes.texts().front();
    EXPECT_EQ(Names(tree.Path("b")), Texts{"plain"});
}

TEST_F(Unzip, LinksThatLeadOutsideTheTargetAreNamed)
{
    // From b, "in", "self" and "m/up" stay inside: "m/up" resolves ".." from b/m back to b. "out"
    // and "abs" lead out, "hop" points above b, and "chain" leads out through "hop". The expected
    // list follows archive order.
    tree.File("a/links.zip", ziptest::Archive({ziptest::Entry("sub/f", "f"), ziptest::Link("in", "sub/f"),
                                               ziptest::Link("self", "."), ziptest::Link("m/up", ".."),
                                               ziptest::Link("out", "../../elsewhere"), ziptest::Link("abs", "/etc"),
                                               ziptest::Link("hop", ".."), ziptest::Link("chain", "hop/x")}));
    Open(tree.Path("a"), tree.Dir("b"));
    UnzipMarked("links.zip");
    const std::string target = tree.Path("b") + "/";
    EXPECT_EQ(boxes.texts(), Texts{"Links made that lead outside " + target
                                   + ":\n  out -> ../../elsewhere\n"
                                     "  abs -> /etc\n  hop -> ..\n  chain -> hop/x"});
    // Links are reported but still made, with their text kept as stored.
    EXPECT_EQ(LinkText(tree.Path("b/chain")), "hop/x");
    EXPECT_EQ(LinkText(tree.Path("b/in")), "sub/f");
}

TEST_F(Unzip, AStoppedRunRemovesWhatItLeftUnfinishedAndKeepsWhatIsWhole)
{
    const std::string roomy = tree.Dir("roomy");
    // The 2 GiB tmpfs holds the 1 GiB entry, so the stop, not a full disk, ends the run.
    const testfs::TmpfsMount disk(roomy, "size=2g");
    ASSERT_TMPFS_MOUNTED(disk);
    tree.File("a/big.zip",
              ziptest::Archive({ziptest::Entry("first", "complete"), ziptest::Link("link", "first"),
                                ziptest::Entry("big").Deflated(ziptest::DeflatedZeros(1u << 30)).Declares(1u << 30)}));
    Open(tree.Path("a"), roomy);
    // Stopped once the bar has moved and the big file is being written.
    const ScopedStoppingProgress progress(
        [&](const ScopedStoppingProgress& shown) { return shown.done > 0 && SizeOf(roomy + "/big") > 0; });
    UnzipMarked("big.zip");
    // The link is listed as unfinished along with big; only first survives whole.
    EXPECT_EQ(boxes.texts(), Texts{"unZIP is unsuccessful: cancelled\nRemoved as unfinished:\n  link\n  big"});
    EXPECT_EQ(Names(roomy), Texts{"first"});
    EXPECT_EQ(progress.titles, Texts{"unZIP"});
    // The work is the sum of sizes: 1073741824 for big, 8 for "complete" and 5 for the link text
    // "first", which is 1073741837.
    EXPECT_EQ(progress.work, (1u << 30) + 8 + 5) << "the bytes unzip is to write";
    EXPECT_GT(progress.done, 0u);
}

} // namespace
