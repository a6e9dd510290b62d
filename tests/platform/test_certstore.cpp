/*
 * Tests platform::certstore against NSS databases that SetUpTestSuite builds once for the whole
 * suite. It makes four certificates: a user certificate with its private key (also exported as
 * PKCS#12), a root CA, an intermediate issued by that root, and a certificate without a key. It
 * imports them into an "open" database with no password and into a "locked" one that has a
 * password. Each test starts with the module pointed at the open database and no password prompt.
 * Some tests then switch to the locked one and install a prompt that counts and scripts its
 * answers.
 */
#include "platform/certstore.h"

#include "support/certtools.h"
#include "support/testdir.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <stdexcept>

namespace cs = platform::certstore;

namespace {

// One database with one certificate for each store, and the same in a password-protected one.
class CertStoreTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The directory is heap-allocated so that it outlives every test in the suite and is
        // deleted only in TearDownTestSuite.
        dir_ = new TestDir;
        CertFactory f(dir_->file(QStringLiteral("certs")));
        f.make(QStringLiteral("user"), {QStringLiteral("/CN=Uživatel/O=Firma"), QStringLiteral("11")});
        f.pfx(QStringLiteral("user"), QStringLiteral("heslo"));
        CertFields ca{QStringLiteral("/CN=Kořen"), QStringLiteral("22")};
        ca.extensions = {QStringLiteral("basicConstraints=critical,CA:TRUE"),
                         QStringLiteral("keyUsage=keyCertSign")};
        f.make(QStringLiteral("root"), ca);
        ca.subject = QStringLiteral("/CN=Mezilehlá");
        ca.serial = QStringLiteral("33");
        ca.issuer = QStringLiteral("root");
        f.make(QStringLiteral("inter"), ca);
        f.make(QStringLiteral("other"), {QStringLiteral("/CN=Jiný"), QStringLiteral("44")});
        for (const auto &[folder, password] :
             {std::pair{QStringLiteral("open"), QString()},
              std::pair{QStringLiteral("locked"), QStringLiteral("tajné")}}) {
            NssDatabase db(dir_->file(folder), password);
            db.importPfx(f.path(QStringLiteral("user"), QStringLiteral("p12")), QStringLiteral("heslo"));
            // The root gets a trust string while the intermediate and the other certificate get
            // ",,". Together with the user's private key, this is what the store test below
            // expects to sort each certificate into one store.
            db.addCertificate(f.path(QStringLiteral("root"), QStringLiteral("pem")), QStringLiteral("root"),
                              QStringLiteral("CT,C,C"));
            db.addCertificate(f.path(QStringLiteral("inter"), QStringLiteral("pem")), QStringLiteral("inter"),
                              QStringLiteral(",,"));
            db.addCertificate(f.path(QStringLiteral("other"), QStringLiteral("pem")), QStringLiteral("other"),
                              QStringLiteral(",,"));
        }
        // DER bytes of each certificate, which the tests compare against what the store returns.
        for (const char *name : {"user", "root", "inter", "other"})
            der_[QString::fromLatin1(name)] = f.der(QString::fromLatin1(name));
        keyPem_ = f.path(QStringLiteral("user"), QStringLiteral("key"));
    }
    static void TearDownTestSuite()
    {
        // Resets both module-wide settings, so suites run afterwards do not inherit this database
        // folder or a prompt that captures locals of a finished test.
        cs::setDatabaseFolder(QString());
        cs::setPasswordPrompt({});
        delete dir_;
    }
    void SetUp() override
    {
        cs::setDatabaseFolder(dir_->file(QStringLiteral("open")));
        // Runs before every test, so a test that switches to the locked database or installs a
        // prompt affects only itself.
        cs::setPasswordPrompt({});
    }

    // Static inline members are shared by all tests of the suite and filled once in
    // SetUpTestSuite.
    static inline TestDir *dir_ = nullptr;
    static inline QMap<QString, QByteArray> der_;
    static inline QString keyPem_;
};

TEST_F(CertStoreTest, StoresComeInWindowsOrderWithCzechNames)
{
    const QList<cs::StoreName> stores = cs::systemStores();
    ASSERT_EQ(stores.size(), 4);
    EXPECT_EQ(stores[0].name, QStringLiteral("MY"));
    EXPECT_EQ(stores[0].friendlyName, QStringLiteral("Osobní"));
    EXPECT_EQ(stores[1].name, QStringLiteral("ROOT"));
    EXPECT_EQ(stores[1].friendlyName, QStringLiteral("Důvěryhodné kořenové certifikační autority"));
    EXPECT_EQ(stores[2].name, QStringLiteral("CA"));
    EXPECT_EQ(stores[2].friendlyName, QStringLiteral("Zprostředkující certifikační autority"));
    EXPECT_EQ(stores[3].name, QStringLiteral("AddressBook"));
    EXPECT_EQ(stores[3].friendlyName, QStringLiteral("Ostatní uživatelé"));
}

TEST_F(CertStoreTest, EachCertificateLandsInExactlyOneStoreByKeyAndTrust)
{
    const struct
    {
        const char *store;
        const char *cert;
    } cases[] = {{"MY", "user"}, {"my", "user"}, {"ROOT", "root"}, {"CA", "inter"}, {"AddressBook", "other"}};
    for (const auto &c : cases) {
        const QList<QByteArray> list = cs::certificates(QString::fromLatin1(c.store));
        ASSERT_EQ(list.size(), 1) << c.store;
        EXPECT_EQ(list[0], der_[QString::fromLatin1(c.cert)]) << c.store;
    }
    // A name outside the four system stores gives an empty list, not an error.
    EXPECT_TRUE(cs::certificates(QStringLiteral("Trust")).isEmpty());
    EXPECT_TRUE(cs::hasPrivateKey(der_[QStringLiteral("user")]));
    EXPECT_FALSE(cs::hasPrivateKey(der_[QStringLiteral("other")]));
}

TEST_F(CertStoreTest, MissingDatabaseIsAnEmptyStoreAndIsNotCreated)
{
    const QString missing = dir_->file(QStringLiteral("nothing-here"));
    cs::setDatabaseFolder(missing);
    for (const cs::StoreName &store : cs::systemStores())
        EXPECT_TRUE(cs::certificates(store.name).isEmpty());
    QString error;
    EXPECT_TRUE(cs::signSha256(der_[QStringLiteral("user")], "data", &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    // Looking into a missing folder must not create it as a side effect.
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(CertStoreTest, StoreKeySignsAsOpensslDoesWithTheSameKey)
{
    const QByteArray data =
        QByteArrayLiteral("CZ00000019|273|/5546/RO24|0/6460/ZQ42|2016-08-05T00:30:12+02:00|34113.00");
    TestDir work;
    const QString input = work.write(QStringLiteral("data"), data);
    const QByteArray expected =
        runTool(QStringLiteral("openssl"),
                {QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-sign"), keyPem_, input});
    // Checks that openssl produced a signature and not an empty result, before the comparison
    // relies on it.
    ASSERT_EQ(expected.size(), 256);
    // Requires byte-for-byte equality with openssl's signature for the same key and data.
    EXPECT_EQ(cs::signSha256(der_[QStringLiteral("user")], data), expected);
}

TEST_F(CertStoreTest, CertificateWithoutKeyDoesNotSign)
{
    QString error;
    EXPECT_TRUE(cs::signSha256(der_[QStringLiteral("other")], "data", &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    // Bytes that are not a certificate also give an empty signature.
    EXPECT_TRUE(cs::signSha256("not a certificate", "data", &error).isEmpty());
}

TEST_F(CertStoreTest, PasswordIsAskedOnceAndAWrongOneIsAskedAgainLater)
{
    cs::setDatabaseFolder(dir_->file(QStringLiteral("locked")));
    QStringList answers = {QStringLiteral("špatné"), QStringLiteral("tajné")};
    int asked = 0;
    // Hands out the wrong password first and then the right one; once both are used it answers
    // nullopt, as a cancelled prompt would.
    cs::setPasswordPrompt([&](const QString &token) -> std::optional<QString> {
        EXPECT_FALSE(token.isEmpty());
        ++asked;
        return answers.isEmpty() ? std::nullopt : std::optional(answers.takeFirst());
    });
    const QByteArray user = der_[QStringLiteral("user")];
    QString error;
    // A wrong password fails this call after a single prompt; the prompt is not repeated within
    // the same call.
    EXPECT_TRUE(cs::signSha256(user, "data", &error).isEmpty()); // wrong password, not asked twice
    EXPECT_EQ(asked, 1);
    // The next call prompts again, and this time the password is right.
    EXPECT_EQ(cs::signSha256(user, "data").size(), 256);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(cs::signSha256(user, "more").size(), 256); // still logged in
    EXPECT_EQ(cs::certificates(QStringLiteral("MY")), QList<QByteArray>{user});
    // Neither the second signature nor the listing prompted again, because the login holds.
    EXPECT_EQ(asked, 2);
}

TEST_F(CertStoreTest, CancelledPasswordLeavesTheKeyLocked)
{
    cs::setDatabaseFolder(dir_->file(QStringLiteral("locked")));
    int asked = 0;
    cs::setPasswordPrompt([&](const QString &) -> std::optional<QString> {
        ++asked;
        return std::nullopt;
    });
    EXPECT_EQ(cs::certificates(QStringLiteral("MY")), QList<QByteArray>{der_[QStringLiteral("user")]});
    EXPECT_EQ(asked, 0); // listing needs no password
    QString error;
    EXPECT_TRUE(cs::signSha256(der_[QStringLiteral("user")], "data", &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(asked, 1);
}

TEST_F(CertStoreTest, APromptThatFailsLeavesTheKeyLockedAndNothingEscapesThroughNss)
{
    cs::setDatabaseFolder(dir_->file(QStringLiteral("locked")));
    int asked = 0;
    cs::setPasswordPrompt([&](const QString &) -> std::optional<QString> {
        ++asked;
        // The exception is thrown from inside the password callback; the test expects signSha256
        // to return empty with an error and not let it propagate.
        throw std::runtime_error("the dialog failed");
    });
    QString error;
    EXPECT_TRUE(cs::signSha256(der_[QStringLiteral("user")], "data", &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(asked, 1);
}

} // namespace
