// The transfer base as the progress window sees it: replaced files and names the device
// refuses, and the factories. (Time-outs and failures are in the protocols' tests.)
#include "transfer/protocols/file_transfer.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/transfer/protocols/transfer_fixture.h"
#include "transfer/protocols/transfer_factories.h"
#include "transfer/protocols/xmodem_download.h"

namespace {

class FileTransferTest : public transfer_test::TransferFixture {};

// Downloads with the overwrite option replace an existing file; a name the device refuses is
// stored with '_' in place of its forbidden characters. (Resuming is in the ZMODEM tests.)
TEST_F(FileTransferTest, TargetFilesAreReplacedOrCleaned) {
    struct Case {
        const char16_t* name;
        const char* stored;
    };
    const Case cases[] = {{u"o.bin", "o.bin"}, {u"a:b?c", "a_b_c"}, {u"q\"<|>", "q____"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        WriteHostFile(std::string("\\My Documents\\") + c.stored, "old");
        IDvFileTransfer_XMODEM_DN transfer(&session_, u"\\My Documents", c.name);
        ASSERT_TRUE(Start(transfer));
        EXPECT_EQ(transfer.failed.load(), 0);
        EXPECT_EQ(transfer.done.load(), 0);
        EXPECT_TRUE(std::u16string(transfer.fileName.Text()) != c.name || std::string(c.stored) == "o.bin");
        EXPECT_EQ(ReadHostFile(std::string("\\My Documents\\") + c.stored), "");
    }
}

TEST_F(FileTransferTest, FactoriesMakeTheModesAndRefuseTheRest) {
    IDvStringArray files;
    files.Add(u"a.bin");
    struct Case {
        int mode;
        bool upload;
        int madeMode;  // 0: no transfer
    };
    const Case cases[] = {
        {TRANSFER_MODE_SCP, true, 0},  // not an SSH link
        {TRANSFER_MODE_ZMODEM, true, TRANSFER_MODE_ZMODEM},
        {TRANSFER_MODE_XMODEM, true, TRANSFER_MODE_XMODEM},
        {TRANSFER_MODE_XMODEM_1K, true, TRANSFER_MODE_XMODEM_1K},
        {TRANSFER_MODE_RAW, true, TRANSFER_MODE_RAW},
        {6, true, 0},
        {TRANSFER_MODE_SCP, false, 0},
        {TRANSFER_MODE_ZMODEM, false, TRANSFER_MODE_ZMODEM},
        {TRANSFER_MODE_XMODEM_1K, false, TRANSFER_MODE_XMODEM},  // one class receives both sizes
        {TRANSFER_MODE_RAW, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.upload ? " up" : " down"));
        IDvFileTransfer* made = c.upload
                                    ? CreateUploadTransfer(&session_, c.mode, u"\\My Documents", files, u".")
                                    : CreateDownloadTransfer(&session_, c.mode, 0, u"\\My Documents", files);
        EXPECT_EQ(made != nullptr ? made->mode : 0, c.madeMode);
        if (made != nullptr) {
            EXPECT_EQ(made->upload, c.upload ? 1 : 0);
        }
        delete made;
        EXPECT_EQ(c.upload ? CreateUploadTransfer(nullptr, c.mode, u"", files, u"")
                           : CreateDownloadTransfer(nullptr, c.mode, 0, u"", files),
                  nullptr);
    }
    EXPECT_TRUE(std::u16string(GetTransferModeName(TRANSFER_MODE_SCP)) == u"SSH2 Remote Copy");
    EXPECT_TRUE(std::u16string(GetTransferModeName(TRANSFER_MODE_RAW)) == u"Raw Data");
}

}  // namespace
