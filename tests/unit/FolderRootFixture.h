// A fixture whose every folder (preferences, Application Support, home) lies under a fresh
// temporary root, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/folders/Folders.h"

class FolderRootFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/easel-folders-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        platform::folders::RedirectRoots(m_root);
    }
    void TearDown() override {
        platform::folders::RedirectRoots("");
        std::filesystem::remove_all(m_root);
    }

    std::string m_root;
};
