// The set-up the FreeTDS tests of the conversion routines share: a program folder
// of the test's own, the program-wide state fresh with the catalogue's commands and
// the protocol file "test.txt" in that folder (TdsFixture); with start(), which
// makes a connection to a new test endpoint the destination (TdsEndpointFixture).
#pragma once

#include "seams.h"
#include "engine/cconvert.h"
#include "engine/cprotokol.h"
#include "engine/enginestate.h"
#include "engine/preparecommands.h"
#include "platform/odbcconnection.h"
#include "tdsendpoint.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class TdsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        state::resetAll();
        m_programFolder.set(m_folder.path());
        state::engine().objConvert = std::make_shared<cConvert>();
        PrepareConvertOnce();
        state::engine().objProtokol = std::make_shared<cProtokol>();
        state::engine().objProtokol->setFileName("test.txt");
    }

    void TearDown() override { state::resetAll(); }

    QString programFolder() const { return m_folder.path(); }

    // What the protocol file holds so far.
    QString protocol() const
    {
        QFile file(QDir(m_folder.path()).filePath("test.txt"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QTemporaryDir m_folder;
    ScopedProgramFolder m_programFolder;
};

class TdsEndpointFixture : public TdsFixture {
protected:
    // Starts an endpoint with answers and makes a connection to it the destination;
    // false when this machine cannot run the endpoint.
    bool start(const QJsonObject &answers)
    {
        endpoint = std::make_unique<TdsEndpoint>(answers);
        if (!endpoint->available())
            return false;
        cnn = endpoint->open();
        state::connections().cnnDest = cnn;
        state::connections().bDestConnected = true;
        return true;
    }

    std::unique_ptr<TdsEndpoint> endpoint;
    std::shared_ptr<platform::OdbcConnection> cnn;
};
