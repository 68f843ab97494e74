/*
 * Tests whole-file loading and saving: finding the signature, short or padded input, frame bounds
 * against the logical screen, size and count limits, frame-list bounds and progress callbacks. It
 * also covers how headers and descriptors are written, and what failures leave behind in the
 * stream, the frame list and files on disk. Pictures are built with GifBuilder and read through
 * Load, which returns the image, the error text and the warnings. Some tests use a FIFO, a stream
 * that runs out of room, or a forked child under a file-size limit.
 */
#include "GifTestKit.h"
#include "support/Deadline.h"
#include "support/FileContents.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

using namespace giftest;
using namespace gifstrings;

namespace {

Bytes OneFrame(const char* signature = "GIF")
{
    GifBuilder b;
    b.header(4, 2);
    // The signature replaces the first three bytes that the builder wrote.
    std::copy(signature, signature + 3, b.bytes.begin());
    b.frame(0, 0, 4, 2, {0, 1, 2, 3, 3, 2, 1, 0}).trailer();
    return b.bytes;
}

} // namespace

TEST(GIFFile, SignatureIsFoundWithoutCaseAndAfterAFourBytePrefix)
{
    // The signature is matched without regard to case.
    EXPECT_EQ(Load(OneFrame("gif")).error, "");
    Bytes prefixed = OneFrame();
    for (int prefix : {3, 4, 5}) {
        Bytes bytes(static_cast<std::size_t>(prefix), 'x');
        bytes.insert(bytes.end(), prefixed.begin(), prefixed.end());
        // A prefix of exactly 4 bytes is skipped; 3 or 5 bytes are not.
        EXPECT_EQ(Load(bytes).error, prefix == 4 ? "" : std::string(sBadSignature)) << prefix;
    }
    Bytes anyVersion = OneFrame();
    // The version bytes are not checked at all.
    std::copy_n("zz!", 3, anyVersion.begin() + 3);
    EXPECT_EQ(Load(anyVersion).error, "");
}

TEST(GIFFile, ReadsHeaderFramesAndPixels)
{
    const Loaded l = Load(OneFrame());
    ASSERT_EQ(l.error, "");
    EXPECT_TRUE(l.warnings.empty());
    EXPECT_EQ(l.image->GetWidth(), 4);
    EXPECT_EQ(l.image->GetHeight(), 2);
    ASSERT_EQ(l.image->Images.GetCount(), 1);
    EXPECT_EQ(l.frame(0).CopyIndices(), (Bytes{0, 1, 2, 3, 3, 2, 1, 0}));
    EXPECT_EQ(l.frame(0).GetPixel(3, 0), 3); // rows top to bottom
    // x = 4 equals the width, so the read is out of range.
    EXPECT_THROW(l.frame(0).GetPixel(4, 0), GIFException);
    EXPECT_EQ(l.image->GetGlobalColorMap().GetCount(), 4);
    EXPECT_EQ(l.image->GetGlobalColorMap().GetColor(1), (platform::Rgb{40, 254, 7}));
}

TEST(GIFFile, ShortAndOddlyEndingFiles)
{
    GifBuilder b;
    b.header(10, 10);
    Loaded l = Load(b.bytes); // ends after the screen descriptor and table
    EXPECT_EQ(l.error, "");
    // The picture is empty yet loads without warnings.
    EXPECT_TRUE(l.image->GetEmpty());
    EXPECT_TRUE(l.warnings.empty());

    // Missing the trailer, or the data's terminator too: complete all the same.
    Bytes cutShort = OneFrame();
    for (int missing : {1, 2}) {
        // The first pass drops the ';' trailer. The second also drops the zero terminator of the
        // last sub-block.
        cutShort.pop_back();
        l = Load(cutShort);
        EXPECT_EQ(l.frame(0).CopyIndices(), (Bytes{0, 1, 2, 3, 3, 2, 1, 0})) << missing;
        EXPECT_TRUE(l.warnings.empty()) << missing;
    }

    Bytes cut = OneFrame();
    // 9 bytes are the 6 signature and version bytes plus 3 of the 7-byte screen descriptor, which
    // is a hard error.
    cut.resize(9); // inside the screen descriptor
    EXPECT_EQ(Load(cut).error, sOutOfData);
}

TEST(GIFFile, ZeroPaddingAndStrayBytesBetweenBlocks)
{
    GifBuilder b;
    // Zero bytes between blocks are skipped silently, before the first frame and between frames.
    b.header(2, 1).raw({0, 0}).frame(0, 0, 2, 1, {1, 2}).raw({0}).frame(0, 0, 2, 1, {3, 0}).trailer();
    Loaded l = Load(b.bytes);
    EXPECT_EQ(l.image->Images.GetCount(), 2);
    EXPECT_TRUE(l.warnings.empty());

    // A stray byte: the frames so far stay; the trailer then reads the byte before the
    // stray one (here the frame's terminator, or a zero pad) and finds no ';' there.
    const std::vector<std::string> expected{std::string(sBadBlock), std::string(sBadTrailer)};
    for (const Bytes& tail : {Bytes{0x2A, ';'}, Bytes{0, 0x2A}}) {
        GifBuilder stray;
        stray.header(2, 1).frame(0, 0, 2, 1, {1, 2}).raw(tail);
        l = Load(stray.bytes);
        EXPECT_EQ(l.error, "");
        EXPECT_EQ(l.image->Images.GetCount(), 1);
        // Both tails give the same two warnings, in this order, and keep the first frame.
        EXPECT_EQ(l.warnings, expected);
    }
}

TEST(GIFFile, GlobalTableFlagDecidesWhatFollows)
{
    GifBuilder b;
    // 0 colours clears the global table flag, so no table bytes follow.
    b.header(2, 1, 0).frame(0, 0, 2, 1, {0, 1}).trailer();
    const Loaded l = Load(b.bytes);
    EXPECT_EQ(l.image->GetGlobalColorMap().GetCount(), 0);
    EXPECT_EQ(l.frame(0).CopyIndices(), (Bytes{0, 1}));
    EXPECT_TRUE(l.warned(sBadColorIndex)) << "pixels without any table";
}

TEST(GIFFile, FailedLoadKeepsTheFramesBeforeTheErrorAndPutsTheStreamBack)
{
    GifBuilder b;
    b.header(4, 2).frame(0, 0, 4, 2, Bytes(8, 1));
    // This second frame fails after the first has loaded.
    b.descriptor(0, 0, 2, 2).raw({12, 1, 0, 0}); // a minimum code size no decoder takes
    for (const Bytes& picture : {OneFrame("BAD"), b.bytes}) {
        Bytes bytes{'x', 'y'};
        bytes.insert(bytes.end(), picture.begin(), picture.end());
        TGIFImage image;
        auto stream = platform::MemoryStream::borrowing(bytes);
        stream.setPosition(2);
        // The "BAD" signature fails at once with no frames. The other input fails after one frame
        // has loaded.
        EXPECT_THROW(image.LoadFromStream(stream), GIFException);
        // The stream goes back to where loading began, 2, not to its start.
        EXPECT_EQ(stream.position(), 2);
        EXPECT_EQ(image.Images.GetCount(), picture == b.bytes ? 1 : 0);
    }
}

TEST(GIFFile, AFifoIsRefusedAtOnceNamingIt)
{
    testfs::TempTree tree;
    const std::string fifo = tree.Fifo("picture.gif");
    // Opening a FIFO for reading can block until a writer appears, so the time bound turns a hang
    // into a failure.
    const std::string error = testsupport::finishWithin(std::chrono::seconds(5), [&] {
        TGIFImage image;
        try {
            image.LoadFromFile(fifo);
        } catch (const platform::Exception& e) {
            return std::string(e.what());
        }
        return std::string("loaded");
    });
    // The error names the path and is raised before any read.
    EXPECT_EQ(error, "Cannot open file \"" + fifo + "\": is not a regular file");
}

TEST(GIFFile, FrameSizesAgainstTheScreen)
{
    // A zero width takes the screen's size, with a warning.
    GifBuilder zero;
    // The frame's width is 0 and its height is 5; both take the screen's 3x2, giving 6 pixels.
    zero.header(3, 2).frame(0, 0, 0, 5, Bytes(6, 1)).trailer();
    Loaded l = Load(zero.bytes);
    EXPECT_EQ(l.frame(0).GetWidth(), 3);
    EXPECT_EQ(l.frame(0).GetHeight(), 2);
    EXPECT_EQ(l.frame(0).CopyIndices(), Bytes(6, 1));
    EXPECT_TRUE(l.warned(sScreenSizeExceeded));

    // A frame beyond the screen loads as it is, silently.
    GifBuilder off;
    off.header(100, 100).frame(300, 300, 20, 20, Bytes(400, 2)).trailer();
    l = Load(off.bytes);
    EXPECT_TRUE(l.warnings.empty());
    // The bounds run from 300 to 300 + 20 on each axis.
    EXPECT_EQ(l.frame(0).GetBoundsRect(), (GifRect{300, 300, 320, 320}));

    // A screen of no size takes the frames' extent.
    GifBuilder empty;
    empty.header(0, 0).frame(2, 1, 3, 3, Bytes(9, 1)).trailer();
    l = Load(empty.bytes);
    // The screen extent is origin plus size: 2 + 3 = 5 wide and 1 + 3 = 4 high.
    EXPECT_EQ(l.image->GetWidth(), 5);
    EXPECT_EQ(l.image->GetHeight(), 4);
    EXPECT_TRUE(l.warned(sScreenSizeExceeded));
}

TEST(GIFFile, HugeDimensionsAreRefusedBeforeAllocating)
{
    GifBuilder screen;
    screen.header(65535, 65535).frame(0, 0, 1, 1, {1}).trailer();
    // The screen's size alone is no error.
    EXPECT_EQ(Load(screen.bytes).error, "");

    GifBuilder frame;
    frame.header(10, 10).descriptor(0, 0, 65535, 65535).raw({2, 1, 0x44, 0}).trailer();
    // A 65535x65535 frame is refused before its data is decoded.
    EXPECT_EQ(Load(frame.bytes).error, sBadDimension);

    // Many frames that each pass can still exceed the picture's total.
    GifLimits small;
    small.maxTotalPixels = 15;
    GifBuilder many;
    many.header(2, 2);
    for (int i = 0; i < 4; ++i)
        many.frame(0, 0, 2, 2, Bytes(4, 1));
    // Each 2x2 frame passes, but four of them total 16 pixels, over the limit of 15.
    EXPECT_EQ(Load(many.trailer().bytes, small).error, sBadDimension);
}

TEST(GIFFile, CountLimitsStopEndlessFramesAndExtensions)
{
    GifLimits limits;
    limits.maxFrames = 3;
    limits.maxExtensions = 3;
    GifBuilder frames;
    frames.header(1, 1);
    for (int i = 0; i < 4; ++i)
        frames.frame(0, 0, 1, 1, {0});
    // The error text ends with the limit that was hit.
    EXPECT_EQ(Load(frames.bytes, limits).error, std::string(sTooManyFrames) + "3");
    GifBuilder comments;
    comments.header(1, 1);
    for (int i = 0; i < 4; ++i)
        comments.raw({'!', 0xFE, 1, 'c', 0});
    EXPECT_EQ(Load(comments.bytes, limits).error, std::string(sTooManyExtensions) + "3");
}

TEST(GIFFile, EarlyEndCodeAndEmptyFrameDoNotSwallowTheNextBlock)
{
    CodeWriter early(2);
    // With code size 2, code 4 is clear and 5 is end. A single pixel 1 comes before the early end.
    for (int code : {4, 1, 5})
        early.put(code);
    GifBuilder b;
    // A 0x0 frame with 30 pixels of data must have all its sub-blocks skipped so the next
    // descriptor is found.
    b.header(0, 0).descriptor(0, 0, 0, 0).raw(EncodeLZW(Bytes(30, 2), 2));
    b.descriptor(0, 0, 4, 1).raw(early.imageData());
    b.frame(0, 0, 4, 1, {3, 3, 2, 1}).trailer();
    const Loaded l = Load(b.bytes);
    ASSERT_EQ(l.image->Images.GetCount(), 3);
    EXPECT_TRUE(l.frame(0).GetEmpty());
    // Pixels after the early end code stay 0.
    EXPECT_EQ(l.frame(1).CopyIndices(), (Bytes{1, 0, 0, 0}));
    EXPECT_EQ(l.frame(2).CopyIndices(), (Bytes{3, 3, 2, 1}));
    // No sBadBlock warning shows the reader landed on the next descriptor both times.
    EXPECT_FALSE(l.warned(sBadBlock));
}

TEST(GIFFile, FrameListRefusesBadIndicesWithoutLosingFrames)
{
    TGIFImage image;
    for (int i = 0; i < 3; ++i)
        image.Images.Add(std::make_unique<TGIFSubImage>(&image));
    const TGIFSubImage* first = image.Images.First();
    // Index 3 is one past the end; the throw leaves order and count unchanged.
    EXPECT_THROW(image.Images.Move(0, 3), std::out_of_range);
    EXPECT_EQ(image.Images.GetCount(), 3);
    EXPECT_EQ(image.Images.First(), first);
    image.Images.Move(0, 2);
    // Moving the first frame to index 2 makes it last.
    EXPECT_EQ(image.Images.Last(), first);
    const std::unique_ptr<TGIFSubImage> replaced = image.Images.SetImage(2, std::make_unique<TGIFSubImage>(&image));
    // SetImage hands the replaced frame back as a unique_ptr instead of destroying it.
    EXPECT_EQ(replaced.get(), first) << "the frame replaced goes back to the caller";
    EXPECT_THROW(image.Images.SetImage(3, std::make_unique<TGIFSubImage>(&image)), std::out_of_range);
    EXPECT_EQ(image.Images.GetCount(), 3);
}

TEST(GIFFile, ProgressReportsLoadingInOrder)
{
    TGIFImage image;
    std::vector<std::pair<TProgressStage, int>> seen;
    image.OnProgress = [&](GifPersistent*, TProgressStage stage, int percent, bool, std::string_view message) {
        EXPECT_EQ(message, sProgressLoading);
        seen.emplace_back(stage, percent);
    };
    const Bytes bytes = OneFrame();
    auto stream = platform::MemoryStream::borrowing(bytes);
    image.LoadFromStream(stream);
    // One frame gives exactly three reports: start at 0, one running report and end at 100.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen.front(), std::make_pair(psStarting, 0));
    EXPECT_EQ(seen[1].first, psRunning);
    EXPECT_EQ(seen.back(), std::make_pair(psEnding, 100));
}

TEST(GIFFile, HeaderIsWrittenWithTheTableItCarries)
{
    TGIFImage image;
    image.Header.SetWidth(3);
    image.Header.SetHeight(1);
    platform::MemoryStream out;
    // An unknown version cannot be written.
    EXPECT_THROW(image.Header.SaveToStream(out, gvUnknown, 0), GIFException);
    // The third argument lands in packed-byte bits 4 to 6, as 0x70 for 7 below shows. With no
    // table and 0, the packed byte is 0.
    image.Header.SaveToStream(out, gv87a, 0);
    EXPECT_EQ(Bytes(out.bytes().begin(), out.bytes().end()),
              (Bytes{'G', 'I', 'F', '8', '7', 'a', 3, 0, 1, 0, 0, 0, 0}));

    image.GetGlobalColorMap().ImportColorMap(std::vector<platform::Rgb>{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
    image.Header.SetBackgroundColorIndex(5);
    // A background index beyond the table reads as 0.
    EXPECT_EQ(image.GetBackgroundColorIndex(), 0) << "beyond the table: 0";
    EXPECT_EQ(image.Header.GetVersion(), gv87a);
    image.Header.SetAspectRatio(49);
    // Setting an aspect ratio lifts the version to 89a.
    EXPECT_EQ(image.Header.GetVersion(), gv89a);
    platform::MemoryStream withTable;
    image.Header.SaveToStream(withTable, gv89a, 7);
    const Bytes bytes(withTable.bytes().begin(), withTable.bytes().end());
    // 13 header bytes are followed by 4 table entries of 3 bytes: 3 colours padded to 4, the
    // padding entry zero.
    ASSERT_EQ(bytes.size(), 13u + 12);
    EXPECT_EQ(bytes[10], 0x80 | 0x70 | 1) << "2 size bits for 3 colours, written as 4";
    EXPECT_EQ(bytes.back(), 0);
    const Loaded l = Load(bytes);
    EXPECT_EQ(l.image->GetGlobalColorMap().GetCount(), 4);
    EXPECT_EQ(l.image->Header.GetAspectRatio(), 49);
}

namespace {

// Takes `room` bytes, then fails like a full disk.
class FullDisk final : public platform::Stream {
public:
    // FullDisk accepts writes until `room` bytes would be exceeded, then throws without counting
    // the refused write. Reads return nothing and seeking is ignored.
    explicit FullDisk(std::size_t room) : room_(room) {}
    std::int64_t position() const override { return static_cast<std::int64_t>(written_); }
    std::int64_t size() const override { return position(); }
    std::size_t read(void*, std::size_t) override { return 0; }
    void write(const void*, std::size_t count) override
    {
        if (written_ + count > room_)
            throw platform::Exception("No space left on device");
        written_ += count;
    }
    void setPosition(std::int64_t) override {}

private:
    std::size_t room_;
    std::size_t written_ = 0;
};

std::vector<std::string> FilesIn(const std::string& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().native());
    // The names are sorted so the comparison does not depend on directory order.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(GIFFile, SavedVersionAndDescriptorsFollowWhatThePictureHolds)
{
    TGIFImage empty;
    EXPECT_EQ(empty.GetVersion(), gvUnknown);
    // An empty image still saves a 87a header with packed byte 0x70, no table and the ';' trailer,
    // 14 bytes in all.
    EXPECT_EQ(Saved(empty), (Bytes{'G', 'I', 'F', '8', '7', 'a', 0, 0, 0, 0, 0x70, 0, 0, ';'}));

    Loaded l = Load(OneFrame());
    l.image->Header.SetAspectRatio(49);
    // The aspect ratio needs 89a, so the saved version follows the header even though the frame
    // needs only 87a.
    EXPECT_EQ(Saved(*l.image)[4], '9') << "an 87a frame on an 89a header";

    // A sorted local table of 5 colours on an interlaced frame: 8 entries written, the
    // sort bit and the interlace bit set, and the file is 89a.
    l = Load(OneFrame());
    TGIFSubImage& frame = l.frame(0);
    frame.SetInterlaced(true);
    frame.ColorMap.ImportColorMap(std::vector<platform::Rgb>(5, {7, 7, 7}));
    frame.ColorMap.SetSorted(true);
    const Bytes saved = Saved(*l.image);
    EXPECT_EQ(saved[4], '9');
    const std::size_t descriptor = 13 + 12; // header, 4-colour global table
    EXPECT_EQ(saved[descriptor], ',');
    // Packed bits: 0x80 local table, 0x40 interlace, 0x20 sorted, and size 2, meaning 2^(2+1) = 8
    // entries.
    EXPECT_EQ(saved[descriptor + 9], 0x80 | 0x40 | 0x20 | 2);
    const Loaded again = Load(saved);
    EXPECT_EQ(again.frame(0).ColorMap.GetCount(), 8);
    EXPECT_EQ(again.frame(0).CopyIndices(), frame.CopyIndices());
}

TEST(GIFFile, PixelsBeyondTheirTableSaveAsTheyAreShown)
{
    GifBuilder b;
    // A 2-colour table with pixel 3 beyond it warns on loading.
    b.header(3, 1, 2).frame(0, 0, 3, 1, {0, 1, 3}).trailer();
    const Loaded l = Load(b.bytes);
    ASSERT_TRUE(l.warned(sBadColorIndex));
    std::vector<std::string> warnings;
    l.image->OnCodecWarning = [&](GifPersistent*, TGIFSeverity severity, std::string_view message) {
        EXPECT_EQ(severity, gsWarning);
        warnings.emplace_back(message);
    };
    const Bytes saved = Saved(*l.image);
    // Saving warns once and pads the table to 4 entries so pixel 3 stays valid.
    EXPECT_EQ(warnings, std::vector<std::string>{std::string(sInvalidColor)});
    const Loaded again = Load(saved);
    EXPECT_TRUE(again.warnings.empty());
    EXPECT_EQ(again.frame(0).CopyIndices(), (Bytes{0, 1, 3}));
    EXPECT_EQ(again.image->GetGlobalColorMap().GetCount(), 4);
    // The padding entry is black.
    EXPECT_EQ(again.image->GetGlobalColorMap().LookupPadded(3), (platform::Rgb{}));
    EXPECT_EQ(again.image->GetGlobalColorMap().LookupPadded(1), l.image->GetGlobalColorMap().LookupPadded(1));
}

TEST(GIFFile, SaveReportsProgressAndPassesWriteErrorsOn)
{
    Loaded l = Load(GifBuilder().header(2, 1).frame(0, 0, 2, 1, {1, 2}).frame(0, 0, 2, 1, {3, 0}).trailer().bytes);
    std::vector<std::pair<TProgressStage, int>> seen;
    l.image->OnProgress = [&](GifPersistent*, TProgressStage stage, int percent, bool, std::string_view message) {
        EXPECT_EQ(message, sProgressSaving);
        seen.emplace_back(stage, percent);
    };
    Saved(*l.image);
    // With two frames, one running report comes per frame, at 50 and 100.
    EXPECT_EQ(seen, (std::vector<std::pair<TProgressStage, int>>{{psStarting, 0},
                                                                 {psRunning, 50},
                                                                 {psRunning, 100},
                                                                 {psEnding, 100}}));
    seen.clear();
    FullDisk full(30);
    // The 30 bytes of room run out during the save. The stream's exception passes through
    // unchanged and progress ends at 0.
    EXPECT_THROW(l.image->SaveToStream(full), platform::Exception);
    EXPECT_EQ(seen.back(), std::make_pair(psEnding, 0));
}

TEST(GIFFile, SaveToFileCutShortKeepsTheOldFile)
{
    testfs::TempTree tree;
    const std::string target = tree.File("picture.gif", "the old picture");
    GifBuilder b;
    b.header(100, 100, 256);
    std::mt19937 random(4);
    Bytes noise(10000);
    for (auto& pixel : noise)
        pixel = static_cast<std::uint8_t>(random());
    // Random noise compresses poorly, so the file is well over the child's 4 KiB limit.
    b.descriptor(0, 0, 100, 100).raw(EncodeLZW(noise, 8)).trailer();
    Loaded l = Load(b.bytes);
    ASSERT_EQ(l.error, "");

    // The child may write 4 KiB; writing more fails with EFBIG, as a full disk would.
    const pid_t child = fork();
    if (child == 0) {
        // With SIGXFSZ ignored, a write over the limit fails with EFBIG instead of killing the
        // child.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            l.image->SaveToFile(target);
        } catch (const platform::Exception& e) {
            // The child exits 0 only if the error names the file. It exits 1 if the save succeeded
            // and 2 for any other message. _exit keeps the child from running the parent's exit
            // handlers.
            _exit(std::string(e.what()).find("picture.gif") != std::string::npos ? 0 : 2);
        }
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "an error naming the file; status " << status;
    // The failed save leaves the old content in place.
    EXPECT_TRUE(testsupport::readFile(target) == "the old picture");
    // Only the target is left in the directory.
    EXPECT_EQ(FilesIn(tree.Root()), std::vector<std::string>{"picture.gif"}) << "no temporary left";

    // Without the limit the file is replaced, keeping its mode.
    chmod(target.c_str(), 0640);
    l.image->SaveToFile(target);
    const std::string content = testsupport::readFile(target);
    EXPECT_EQ(Load(Bytes(content.begin(), content.end())).frame(0).CopyIndices(), noise);
    struct stat st {};
    stat(target.c_str(), &st);
    // The replaced file keeps the 0640 mode set before saving.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(FilesIn(tree.Root()), std::vector<std::string>{"picture.gif"});
}
