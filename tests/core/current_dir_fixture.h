// Runs each test with the current directory set to a fresh folder, as the
// program reads its settings file and resolves paths against it.
#pragma once

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class InTempCurrentDir : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        old_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir_.path()));
        // The current directory as the process sees it (links resolved).
        here_ = QDir::currentPath();
    }
    void TearDown() override { QDir::setCurrent(old_); }

    QTemporaryDir dir_;
    QString old_;
    QString here_;
};
