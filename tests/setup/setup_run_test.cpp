// The whole run as Setup.exe makes it, on Linux: Setup.lst read from the staging
// folder, the product installed, and the outcome worded for the box, naming the
// folder on success and the file and the message on failure.
#include <gtest/gtest.h>

#include "setup_run.h"
#include "staged_files.h"

namespace {

using setup_test::BytesOf;

// The order of the two files matters: HintList.tx_ comes first, so a test that damages it can
// check that Readme.txt was not reached.
const char* const kList =
    "[Product]\r\nName=Quorvel\r\nVersion=1.0.0\r\nFolder=Vendra/Quorvel\r\n"
    "[Files]\r\nHintList.tx_=HintList.txt,expand\r\nReadme.txt=Readme.txt,copy\r\n"
    "[Log]\r\nFile=install.log\r\n";

class SetupRun : public ::testing::Test {
protected:
    // Stages the two source files but no Setup.lst, so that each test can supply its own list or
    // leave it out.
    SetupRun() {
        folders_.Stage("HintList.tx_", setup_test::PackedContainer(BytesOf("Press F1 for help.\r\n")));
        folders_.Stage("Readme.txt", BytesOf("Quorvel\r\n"));
    }

    // Passes the '/' separator and the mkdir-based folder creator, which let the run work on real
    // Linux folders. An empty localAppData stands for a system that could not tell the folder.
    setup::SetupOutcome Run(const std::string& localAppData) const {
        return setup::RunSetup({folders_.StagingFolder(), localAppData, '/', setup_test::CreatePosixFolder});
    }
    setup::SetupOutcome Run() const { return Run(folders_.LocalAppData()); }
    std::string ListPath() const { return folders_.StagingFolder() + "/Setup.lst"; }

    // GoogleTest builds a new fixture for each test, so files staged or installed by one test are
    // not seen through this member by another.
    setup_test::StagedFolders folders_;
};

TEST_F(SetupRun, InstallsTheListedProductAndNamesItsFolder) {
    folders_.Stage("Setup.lst", BytesOf(kList));

    const setup::SetupOutcome outcome = Run();

    EXPECT_TRUE(outcome.succeeded);
    EXPECT_EQ(outcome.title, "Quorvel Setup");
    EXPECT_EQ(outcome.text,
              "Quorvel 1.0.0 has been installed in the folder\n" + folders_.LocalAppData() + "/Vendra/Quorvel");
    EXPECT_EQ(folders_.Installed("Vendra/Quorvel/HintList.txt"), BytesOf("Press F1 for help.\r\n"));
    EXPECT_EQ(folders_.Installed("Vendra/Quorvel/Readme.txt"), BytesOf("Quorvel\r\n"));
    EXPECT_TRUE(folders_.Installed("Vendra/Quorvel/install.log").has_value());
}

TEST_F(SetupRun, Utf8NamesReachTheFilesTheLogAndTheBoxUnchanged) {
    folders_.Stage("Übersicht.tx_", setup_test::PackedContainer(BytesOf("Łódź\r\n")));
    // The list starts with the three-byte UTF-8 byte order mark, which must not keep the [Product]
    // section from being recognised.
    folders_.Stage("Setup.lst", BytesOf("\xEF\xBB\xBF[Product]\r\nName=Quorvel\r\nVersion=1.0.0\r\n"
                                        "Folder=Vendra/Łukasz\r\n"
                                        "[Files]\r\nÜbersicht.tx_=Übersicht.txt,expand\r\n"
                                        "[Log]\r\nFile=Protokoll.log\r\n"));

    const setup::SetupOutcome outcome = Run();

    const std::string installFolder = folders_.LocalAppData() + "/Vendra/Łukasz";
    EXPECT_TRUE(outcome.succeeded) << outcome.text;
    EXPECT_EQ(outcome.text, "Quorvel 1.0.0 has been installed in the folder\n" + installFolder);
    EXPECT_EQ(folders_.Installed("Vendra/Łukasz/Übersicht.txt"), BytesOf("Łódź\r\n"));
    // value() throws when the log is absent, which fails the test before the searches below.
    const std::string log = setup_test::TextOf(folders_.Installed("Vendra/Łukasz/Protokoll.log").value());
    EXPECT_NE(log.find("Folder: " + installFolder + "\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("expand Übersicht.tx_ ("), std::string::npos) << log;
    // The size counts bytes, not letters: "Łódź" takes 2+2+1+2 = 7 bytes in UTF-8, and the line
    // end adds 2, giving 9.
    EXPECT_NE(log.find(" -> Übersicht.txt (9 bytes): OK\r\n"), std::string::npos) << log;
}

TEST_F(SetupRun, AFailedFileIsNamedWithItsMessageAndTheLog) {
    folders_.Stage("Setup.lst", BytesOf(kList));
    // Three bytes take the place of the good container from the constructor; the run is expected
    // to report a read error for them.
    folders_.Stage("HintList.tx_", BytesOf("!HZ"));

    const setup::SetupOutcome outcome = Run();

    const std::string installFolder = folders_.LocalAppData() + "/Vendra/Quorvel";
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.title, "Quorvel Setup");
    // The text names the target before its staged source, then gives the message with the full
    // staging path, then the log, with blank lines between the three.
    EXPECT_EQ(outcome.text, "Setup could not install HintList.txt (from HintList.tx_).\n\n"
                            "Lzrw1 : ERROR READING FROM " + folders_.StagingFolder() + "/HintList.tx_ !\n\n"
                            "The install log is " + installFolder + "/install.log");
    // Readme.txt is listed after the damaged file, so its absence shows that the run stops at the
    // first failure.
    EXPECT_FALSE(folders_.Installed("Vendra/Quorvel/Readme.txt").has_value());
}

TEST_F(SetupRun, FailuresBeforeTheInstallNameWhatFailed) {
    struct Case {
        const char* name;
        const char* list;  // nothing staged when null
        bool knownAppData;
        std::string expectedTitle;
        std::string expectedText;
    };
    // The cases share one staging folder, so their order counts: "NoList" must come first, because
    // a Setup.lst staged by a later case stays there. The title carries the product's name only in
    // the last case; an unknown application data folder still gives "Vendra Setup" although the
    // list is valid.
    const Case cases[] = {
        {"NoList", nullptr, true, "Vendra Setup",
         "Setup could not install the product.\n\nCannot open " + ListPath() + "."},
        {"MalformedList", "[Product]\r\nName=Quorvel\r\nFolder=C:\\Windows\r\n", true, "Vendra Setup",
         "Setup could not install the product.\n\n" + ListPath() +
             ": line 3: the folder \"C:\\Windows\" is not a relative folder: \"C:\" has a drive or stream part; "
             "only a plain file name is allowed."},
        {"NoLocalAppData", kList, false, "Vendra Setup",
         "Setup could not install the product.\n\nThe system did not tell the local application data folder."},
        {"FolderNotCreated", kList, true, "Quorvel Setup",
         "Setup could not install Quorvel.\n\nCannot create the folder " + folders_.LocalAppData() +
             "/missing/Vendra."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.list != nullptr) folders_.Stage("Setup.lst", BytesOf(c.list));
        // "missing" is never created, and mkdir makes one level at a time, so creating
        // "missing/Vendra" fails for want of its parent.
        const std::string appData = !c.knownAppData ? "" :
            std::string(c.name) == "FolderNotCreated" ? folders_.LocalAppData() + "/missing" : folders_.LocalAppData();

        const setup::SetupOutcome outcome = Run(appData);

        EXPECT_FALSE(outcome.succeeded);
        EXPECT_EQ(outcome.title, c.expectedTitle);
        EXPECT_EQ(outcome.text, c.expectedText);
    }
    // Checked once after the loop, since no case may have installed anything below the real local
    // folder.
    EXPECT_FALSE(folders_.Installed("Vendra/Quorvel/Readme.txt").has_value());
}

}  // namespace
