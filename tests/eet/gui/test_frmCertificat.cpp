// The certificate chooser on the offscreen platform over an NSS database made by certutil and
// pk12util: CERT runs as the dispatcher runs it, and the test acts on the open chooser from a
// timer, as a user would, while message boxes are answered through the message-box hook.
#include "certchooser.h"
#include "eet/gui/CertCommands.h"
#include "eet/gui/frmCertificat.h"
#include "inhouse/controls/ZCheckBox.h"
#include "inhouse/controls/ZStdCtrl.h"
#include "platform/certstore.h"
#include "platform/codepage.h"
#include "platform/gui/msgbox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace {

namespace msgbox = platform::msgbox;
using Action = std::function<void(TCertificat &)>;

// Returns the first visible TCertificat among the top-level widgets, or null while none is shown;
// the timer in cert treats null as "not open yet" and waits for its next tick.
TCertificat *openChooser()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<TCertificat *>(w); d != nullptr && d->isVisible())
            return d;
    }
    return nullptr;
}

// Looks a control up by its object name; a missing one is recorded as a non-fatal failure naming
// it, and the null pointer is still returned to the caller.
template <typename T> T *control(TCertificat &d, const char *name)
{
    T *c = d.findChild<T *>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}
TZComboBox *stores(TCertificat &d)
{
    return control<TZComboBox>(d, "cbStores");
}
TZComboBox *certificates(TCertificat &d)
{
    return control<TZComboBox>(d, "cbCertificates");
}
TZCheckBox *issuerOnly(TCertificat &d)
{
    return control<TZCheckBox>(d, "chkIssuerCNOnly");
}
// Clicks the named TZBitBtn, so its clicked handlers run as they would for a mouse click.
void click(TCertificat &d, const char *name)
{
    control<TZBitBtn>(d, name)->click();
}
// Each item is cut at its first double space, so "Cizi  Vystavil: Test CA" gives "Cizi"; an item
// without a double space, such as "(nezadán)", is kept whole.
QStringList items(TZComboBox *box)
{
    QStringList names;
    for (int i = 0; i < box->count(); ++i)
        names.append(box->itemText(i).section(QStringLiteral("  "), 0, 0));
    return names;
}
// The same cut as in items, applied to the shown item, so "Podpis  Vystavil: Test CA" reads as
// "Podpis".
QString selected(TCertificat &d)
{
    return certificates(d)->currentText().section(QStringLiteral("  "), 0, 0);
}
// What the user does with the mouse in a drop-down list: picks an item.
void pick(TZComboBox *box, const QString &name)
{
    // The name is searched among the cut texts, so it is given without the issuer part; -1 ends
    // pick through the fatal assertion, which returns only from pick, not from the test.
    const int index = int(items(box).indexOf(name));
    ASSERT_GE(index, 0) << name.toStdString();
    // setCurrentIndex alone does not emit activated, the signal Qt sends only for a user's choice,
    // so both steps are needed to reach the handlers a real pick reaches.
    box->setCurrentIndex(index);
    emit box->activated(index);
}

class ChooserTest : public ::testing::Test
{
protected:
    // One directory and one NSS database serve every test of the suite; they are built once and
    // live until TearDownTestSuite.
    static void SetUpTestSuite()
    {
        dir_ = new TestDir;
        database_ = certchooser::makeDatabase(*dir_);
    }
    static void TearDownTestSuite()
    {
        // The store is pointed away from the database before its directory is deleted.
        platform::certstore::setDatabaseFolder(QString());
        delete dir_;
    }
    void SetUp() override
    {
        // The locale is set for each test and reset in TearDown, so the Czech texts the tests
        // expect do not leak into other suites.
        QLocale::setDefault(QLocale(QLocale::Czech, QLocale::Czechia));
        platform::certstore::setDatabaseFolder(database_);
        // Each box is recorded, then answered from answers_ in order; once the queue is empty, the
        // default answer for its flags is used. With {IDOK, IDYES, IDNO}, the third box gets IDNO
        // and any fourth gets the default.
        msgbox::setHook([this](const msgbox::Call &call) {
            boxes_.append(call);
            if (answers_.empty())
                return msgbox::defaultAnswer(call.flags);
            const int answer = answers_.front();
            answers_.pop_front();
            return answer;
        });
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it is removed before the fixture is destroyed.
        msgbox::setHook({});
        QLocale::setDefault(QLocale::c());
    }

    // Once the chooser is open, the actions run one a turn of the event loop, in order. A chooser
    // still open after the last one is cancelled, and the test fails.
    void then(const Action &action) { actions_.push_back(action); }

    // Runs CERT with these lines after COMMAND=CERT and a RESULT in the test's folder; the result
    // file's lines.
    QStringList cert(const QStringList &lines, const QString &result = QStringLiteral("VYSL.TXT"))
    {
        // The timer fires only while an event loop runs; here that is the loop Cert runs while the
        // chooser is open, so the actions run inside Cert.
        QTimer timer;
        QElapsedTimer idle;
        // On each 5 ms tick, with a chooser open: run the next action if one is queued; otherwise
        // start the idle clock once and reject the chooser after 20000 ms, so Cert returns and the
        // test fails instead of hanging.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            TCertificat *d = openChooser();
            if (d == nullptr)
                return;
            if (actions_.empty()) {
                if (!idle.isValid())
                    idle.start();
                if (idle.hasExpired(20000)) {
                    ADD_FAILURE() << "the chooser stayed open";
                    d->reject();
                }
                return;
            }
            const Action action = actions_.front();
            actions_.pop_front();
            action(*d);
        });
        timer.start(5);
        TStringList list;
        list.Add(QStringLiteral("COMMAND=CERT"));
        // The result file lies in the suite's directory; a result name with folders exercises
        // Cert's folder creation.
        list.Add(QStringLiteral("RESULT=") + dir_->file(result));
        for (const QString &line : lines)
            list.Add(line);
        // Cert's return value says whether a result was written; false yields "(none)", the same
        // text resultLines gives for a missing file.
        const bool written = Cert(list);
        // Actions still queued mean the chooser closed before they ran; they are cleared so the
        // next cert call in a loop starts with an empty queue.
        EXPECT_TRUE(actions_.empty()) << "the chooser closed too early";
        actions_.clear();
        return written ? resultLines(result) : QStringList{QStringLiteral("(none)")};
    }
    [[nodiscard]] static QStringList resultLines(const QString &name)
    {
        // The file is removed after reading, so a later call cannot see an earlier result. Its
        // bytes must be empty or end in CRLF. They are decoded from code page 1250, and
        // SkipEmptyParts drops the empty piece after the last CRLF.
        QFile f(dir_->file(name));
        if (!f.open(QIODevice::ReadOnly))
            return {QStringLiteral("(none)")};
        const QByteArray bytes = f.readAll();
        f.remove();
        EXPECT_TRUE(bytes.isEmpty() || bytes.endsWith("\r\n"));
        return platform::codepage::toUnicode(bytes, 1250).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    [[nodiscard]] QStringList boxTexts() const
    {
        QStringList texts;
        for (const msgbox::Call &call : boxes_)
            texts.append(call.text);
        return texts;
    }

    // The static members are shared by the whole suite; boxes_, answers_ and actions_ start empty
    // for each test, because gtest makes a new fixture per test.
    static inline TestDir *dir_ = nullptr;
    static inline QString database_;
    QList<msgbox::Call> boxes_;
    std::deque<int> answers_;
    std::deque<Action> actions_;
};

} // namespace

TEST_F(ChooserTest, ListsTheStoresByFriendlyNameAndTheCertificatesOfTheSelectedOne)
{
    // The chooser is built directly, without Cert, to check its defaults: Czech title, four
    // stores, the personal store selected and nothing chosen.
    TCertificat d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Certifikát"));
    EXPECT_EQ(items(stores(d)), (QStringList{QStringLiteral("Osobní"),
                                             QStringLiteral("Důvěryhodné kořenové certifikační autority"),
                                             QStringLiteral("Zprostředkující certifikační autority"),
                                             QStringLiteral("Ostatní uživatelé")}));
    EXPECT_TRUE(stores(d)->isEnabled());
    EXPECT_EQ(stores(d)->currentText(), QStringLiteral("Osobní"));
    // The personal store's certificates come in no fixed order, so the list is sorted after the
    // "(nezadán)" entry is dropped.
    QStringList mine = items(certificates(d));
    ASSERT_EQ(mine.value(0), QStringLiteral("(nezadán)"));
    mine.removeFirst();
    mine.sort();
    EXPECT_EQ(mine, (QStringList{QStringLiteral("Jiny"), QStringLiteral("Podpis"), QStringLiteral("Prosly"),
                                 QStringLiteral("Sifra")}));
    EXPECT_EQ(selected(d), QStringLiteral("(nezadán)"));
    EXPECT_TRUE(control<TZBitBtn>(d, "btnOK")->isEnabled());
    EXPECT_FALSE(issuerOnly(d)->isVisibleTo(&d));
    EXPECT_EQ(d.CertificatString(), QString());

    pick(stores(d), QStringLiteral("Ostatní uživatelé"));
    EXPECT_EQ(items(certificates(d)), (QStringList{QStringLiteral("(nezadán)"), QStringLiteral("Cizi")}));
    pick(certificates(d), QStringLiteral("Cizi"));
    // The ID string is name#serial, here "Cizi#31".
    EXPECT_EQ(d.CertificatString(), QStringLiteral("Cizi#31"));
    const QString detail = control<QPlainTextEdit>(d, "edtCertificat")->toPlainText();
    EXPECT_TRUE(detail.startsWith(QStringLiteral("Název: Cizi\nSN: 31\nPlatný od: 05.01.2024\n")))
        << detail.toStdString();
    EXPECT_TRUE(detail.contains(QStringLiteral("Vystavitel: Test CA"))) << detail.toStdString();
    EXPECT_TRUE(certificates(d)->currentText().endsWith(QStringLiteral("  Vystavil: Test CA")));

    pick(stores(d), QStringLiteral("Důvěryhodné kořenové certifikační autority"));
    EXPECT_EQ(items(certificates(d)), (QStringList{QStringLiteral("(nezadán)"), QStringLiteral("Test CA")}));
    // Picking another store drops the chosen certificate, so CertificatString is empty again.
    EXPECT_EQ(d.CertificatString(), QString()) << "a store change keeps no certificate of another store";
    EXPECT_TRUE(boxes_.isEmpty());
}

TEST_F(ChooserTest, ConfirmingACertificateWritesItsIdStringAndDetails)
{
    then([](TCertificat &d) {
        pick(certificates(d), QStringLiteral("Podpis"));
        click(d, "btnOK");
    });
    // No lines besides COMMAND and RESULT, so the chooser opens with nothing preselected and the
    // queued action chooses Podpis.
    const QStringList out = cert({});
    ASSERT_EQ(out.size(), 3) << out.join(u'\n').toStdString();
    EXPECT_EQ(out[0], QStringLiteral("RESULT=OK"));
    EXPECT_EQ(out[1], QStringLiteral("CERTSTRING=Podpis#11"));
    // The detail's line breaks are written as #CRLF#, so the whole detail stays on one line of the
    // result file.
    EXPECT_EQ(out[2], QStringLiteral("CERTINFO=Název: Podpis#CRLF#SN: 11#CRLF#Platný od: 05.01.2024#CRLF#"
                                     "Platný do: 31.12.2035#CRLF#Vystavitel: Test CA#CRLF#"));
    EXPECT_TRUE(boxes_.isEmpty());
}

TEST_F(ChooserTest, EveryWayOfCancellingWritesOnlyCanceled)
{
    // Each way gets its own cert call, and two actions are queued per call, because cert consumes
    // and clears the queue.
    const std::vector<std::pair<const char *, Action>> ways = {
        {"Storno", [](TCertificat &d) { click(d, "btnCancel"); }},
        {"closing the window", [](TCertificat &d) { d.close(); }},
        {"Esc on the dialog",
         [](TCertificat &d) {
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&d, &esc);
         }},
    };
    for (const auto &[way, action] : ways) {
        // A certificate is chosen first, to show that a cancel writes no choice even when one
        // exists.
        then([](TCertificat &d) { pick(certificates(d), QStringLiteral("Podpis")); });
        then(action);
        EXPECT_EQ(cert({}), QStringList{QStringLiteral("RESULT=CANCELED")}) << way;
    }
}

TEST_F(ChooserTest, ConfirmingNothingWritesOnlyOk)
{
    then([](TCertificat &d) { click(d, "btnOK"); });
    EXPECT_EQ(cert({QStringLiteral("CERTSTRING=")}), QStringList{QStringLiteral("RESULT=OK")});
}

// The expired certificate was made with certutil -w -24 -v 12.
TEST_F(ChooserTest, AnExpiredCertificateIsWarnedAboutAndTakenOnlyWhenTheUserWantsNoOther)
{
    // Three boxes are expected: the warning for the preselected expired certificate (IDOK), then
    // the question at the first OK click (IDYES, so the user picks another and the chooser stays
    // open), then the same question at the second click (IDNO, so Prosly is taken).
    answers_ = {msgbox::IDOK, msgbox::IDYES, msgbox::IDNO};
    then([](TCertificat &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Výběr"));
        EXPECT_EQ(selected(d), QStringLiteral("Prosly"));
        click(d, "btnOK");
        EXPECT_TRUE(d.isVisible()) << "Ano keeps the chooser open";
    });
    then([](TCertificat &d) { click(d, "btnOK"); });
    // The given ID string has spaces around it and differs in case; it still selects Prosly, and
    // the result uses the certificate's own spelling, Prosly#13, while box 0 quotes the trimmed
    // text as given.
    const QStringList out = cert({QStringLiteral("TITLE=Výběr"), QStringLiteral("CERTSTRING= prosly#13 ")});
    ASSERT_EQ(out.value(0), QStringLiteral("RESULT=OK"));
    EXPECT_EQ(out.value(1), QStringLiteral("CERTSTRING=Prosly#13"));
    ASSERT_EQ(boxes_.size(), 3);
    EXPECT_EQ(boxes_[0].text, QStringLiteral("Certifikát prosly#13 je prošlý!\r\n"));
    EXPECT_EQ(boxes_[0].caption, QString());
    EXPECT_EQ(boxes_[0].flags, unsigned(msgbox::MB_OK | msgbox::MB_ICONWARNING));
    for (int i : {1, 2}) {
        EXPECT_TRUE(boxes_[i].text.startsWith(QStringLiteral("Certifikát\r\nProsly  platný ")))
            << boxes_[i].text.toStdString();
        EXPECT_TRUE(boxes_[i].text.endsWith(
            QStringLiteral("  Vystavil: Prosly\r\nje prošlý!\r\n\r\nChcete vybrat jiný certifikát?")));
        EXPECT_EQ(boxes_[i].caption, QStringLiteral("Výběr"));
        EXPECT_EQ(boxes_[i].flags, unsigned(msgbox::MB_YESNO | msgbox::MB_ICONQUESTION));
    }
}

TEST_F(ChooserTest, AValidCertificateIsTakenWithoutAQuestion)
{
    then([](TCertificat &d) { click(d, "btnOK"); });
    // A name without a serial still finds the certificate, and the result adds its serial.
    const QStringList out = cert({QStringLiteral("CERTSTRING=Podpis")}); // a bare name
    EXPECT_EQ(out.value(1), QStringLiteral("CERTSTRING=Podpis#11"));
    EXPECT_TRUE(boxes_.isEmpty()) << boxTexts().join(u'|').toStdString();
}

// What a preselected certificate shows before the chooser opens, under the request's options.
TEST_F(ChooserTest, APreselectedCertificateIsCheckedAgainstTheOptions)
{
    // Each case lists the request's lines, the boxes expected before the chooser opens, and what
    // the chooser shows once open.
    struct Case
    {
        const char *what;
        QStringList lines;
        QStringList boxes;
        QString selected;
        QString store;
        bool storesEnabled;
    };
    const QString osobni = QStringLiteral("Osobní");
    const std::vector<Case> cases = {
        {"a key that may not sign, for signing",
         {QStringLiteral("CERTSTRING=Sifra#14"), QStringLiteral("ONLYFORSIGN=ANO")},
         {QStringLiteral("Certifikát Sifra#14 není určen k podpisu!\r\n")},
         QStringLiteral("Sifra"),
         osobni,
         true},
        {"a key that may not sign, for any use",
         {QStringLiteral("CERTSTRING=Sifra#14")},
         {},
         QStringLiteral("Sifra"),
         osobni,
         true},
        {"an expired certificate, for signing",
         {QStringLiteral("CERTSTRING=Prosly#13"), QStringLiteral("ONLYFORSIGN=1")},
         {QStringLiteral("Certifikát Prosly#13 je prošlý!\r\n")},
         QStringLiteral("Prosly"),
         osobni,
         true},
        {"no key, for signing: in its store but not in the list",
         {QStringLiteral("CERTSTRING=Cizi#31"), QStringLiteral("ONLYFORSIGN=A")},
         {QStringLiteral("Certifikát Cizi#31 nebyl nalezen!")},
         QStringLiteral("(nezadán)"),
         osobni,
         true},
        {"no key, for any use",
         {QStringLiteral("CERTSTRING=Cizi#31")},
         {},
         QStringLiteral("Cizi"),
         QStringLiteral("Ostatní uživatelé"),
         true},
        {"another store than the personal one",
         {QStringLiteral("CERTSTRING=Cizi#31"), QStringLiteral("ONLYMYSTORE=ANO")},
         {QStringLiteral("Certifikát Cizi#31 nebyl nalezen!")},
         QStringLiteral("(nezadán)"),
         osobni,
         false},
        {"the personal store only",
         {QStringLiteral("CERTSTRING=Jiny#21"), QStringLiteral("ONLYMYSTORE=TRUE")},
         {},
         QStringLiteral("Jiny"),
         osobni,
         false},
        {"nothing of that name",
         {QStringLiteral("CERTSTRING=Nikdo#01")},
         {QStringLiteral("Certifikát Nikdo#01 nebyl nalezen!")},
         QStringLiteral("(nezadán)"),
         osobni,
         true},
    };
    for (const Case &c : cases) {
        boxes_.clear();
        Case seen;
        // The action only records what the open chooser shows, then cancels; seen lives through
        // the call because the action runs inside cert.
        then([&seen](TCertificat &d) {
            seen.selected = selected(d);
            seen.store = stores(d)->currentText();
            seen.storesEnabled = stores(d)->isEnabled();
            click(d, "btnCancel");
        });
        EXPECT_EQ(cert(c.lines), QStringList{QStringLiteral("RESULT=CANCELED")}) << c.what;
        EXPECT_EQ(boxTexts(), c.boxes) << c.what;
        // Every box raised while checking a preselection is a warning with an OK button and no
        // caption.
        for (const msgbox::Call &box : boxes_) {
            EXPECT_EQ(box.caption, QString()) << c.what;
            EXPECT_EQ(box.flags, unsigned(msgbox::MB_OK | msgbox::MB_ICONWARNING)) << c.what;
        }
        EXPECT_EQ(seen.selected, c.selected) << c.what;
        EXPECT_EQ(seen.store, c.store) << c.what;
        EXPECT_EQ(seen.storesEnabled, c.storesEnabled) << c.what;
    }
}

TEST_F(ChooserTest, AnIssuerShowsOnlyItsCertificatesUntilAnotherIssuersOneIsPreselected)
{
    QStringList listed;
    // The issuer was given as "test ca", and the caption repeats it as given, while only Podpis,
    // issued by Test CA, is listed: the match ignores case.
    then([&listed](TCertificat &d) {
        TZCheckBox *box = issuerOnly(d);
        EXPECT_TRUE(box->isVisible());
        EXPECT_TRUE(box->isChecked());
        EXPECT_EQ(box->text(), QStringLiteral("Zobrazit pouze certifikáty vystavitele test ca"));
        listed = items(certificates(d));
        pick(certificates(d), QStringLiteral("Podpis"));
        box->setChecked(false); // the user shows every certificate: the choice stays
        // Unchecking shows the whole personal store: four certificates plus "(nezadán)".
        EXPECT_EQ(items(certificates(d)).size(), 5);
        EXPECT_EQ(selected(d), QStringLiteral("Podpis"));
        click(d, "btnOK");
    });
    const QStringList out = cert({QStringLiteral("ISSUER=test ca")});
    EXPECT_EQ(listed, (QStringList{QStringLiteral("(nezadán)"), QStringLiteral("Podpis")}));
    EXPECT_EQ(out.value(1), QStringLiteral("CERTSTRING=Podpis#11"));

    // A preselected certificate of another issuer starts with the filter off, so Jiny is shown and
    // selected; turning the filter on drops it and clears the choice.
    then([&listed](TCertificat &d) {
        EXPECT_FALSE(issuerOnly(d)->isChecked());
        EXPECT_EQ(selected(d), QStringLiteral("Jiny"));
        EXPECT_EQ(items(certificates(d)).size(), 5);
        issuerOnly(d)->setChecked(true); // the user limits the list again: Jiny leaves it
        listed = items(certificates(d));
        EXPECT_EQ(d.CertificatString(), QString());
        click(d, "btnCancel");
    });
    EXPECT_EQ(cert({QStringLiteral("ISSUER=Test CA"), QStringLiteral("CERTSTRING=Jiny#21")}),
              QStringList{QStringLiteral("RESULT=CANCELED")});
    EXPECT_EQ(listed, (QStringList{QStringLiteral("(nezadán)"), QStringLiteral("Podpis")}));
    EXPECT_TRUE(boxes_.isEmpty()) << boxTexts().join(u'|').toStdString();
}

TEST_F(ChooserTest, CertCreatesTheResultFoldersAndTellsWhenItCannot)
{
    // The missing folders nove/slozky are created and the cancel is written there.
    then([](TCertificat &d) { click(d, "btnCancel"); });
    EXPECT_EQ(cert({}, QStringLiteral("nove/slozky/VYSL.TXT")),
              QStringList{QStringLiteral("RESULT=CANCELED")});

    // A file named soubor blocks a folder of that name; the chooser still opens and the queued
    // cancel runs, but nothing is written and one box names the folder.
    dir_->write(QStringLiteral("soubor"), "x");
    then([](TCertificat &d) { click(d, "btnCancel"); });
    EXPECT_EQ(cert({}, QStringLiteral("soubor/VYSL.TXT")), QStringList{QStringLiteral("(none)")});
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_EQ(boxes_[0].text, QStringLiteral("Chyba ve funkci Cert - nelze založit adresář ") +
                                  dir_->file(QStringLiteral("soubor")));
    EXPECT_EQ(boxes_[0].caption, QStringLiteral("TESSVAR"));
    EXPECT_EQ(boxes_[0].flags, unsigned(msgbox::MB_OK));
}

TEST_F(ChooserTest, CertInfoDescribesAPersonalCertificateByItsIdString)
{
    const QString detail =
        QStringLiteral("CERTINFO=Název: Podpis#CRLF#SN: 11#CRLF#Platný od: 05.01.2024#CRLF#"
                       "Platný do: 31.12.2035#CRLF#Vystavitel: Test CA#CRLF#");
    // Each pair is a CERTSTRING and the result lines expected. An empty one writes an empty file.
    // The string is echoed as given, with or without a serial, and Cizi#31, which exists outside
    // the personal store, is reported as nenalezen.
    const std::vector<std::pair<QString, QStringList>> cases = {
        {QString(), {}},
        {QStringLiteral("podpis#11"), {QStringLiteral("CERTSTRING=podpis#11"), detail}},
        {QStringLiteral("Podpis"), {QStringLiteral("CERTSTRING=Podpis"), detail}},
        {QStringLiteral("Nikdo#01"),
         {QStringLiteral("CERTSTRING=Nikdo#01"), QStringLiteral("CERTINFO=nenalezen")}},
        {QStringLiteral("Cizi#31"),
         {QStringLiteral("CERTSTRING=Cizi#31"), QStringLiteral("CERTINFO=nenalezen")}},
    };
    for (const auto &[id, lines] : cases) {
        TStringList list;
        list.Add(QStringLiteral("COMMAND=CERTINFO"));
        list.Add(QStringLiteral("RESULT=") + dir_->file(QStringLiteral("INFO.TXT")));
        list.Add(QStringLiteral("CERTSTRING=") + id);
        EXPECT_TRUE(CertInfo(list)) << id.toStdString();
        EXPECT_EQ(resultLines(QStringLiteral("INFO.TXT")), lines) << id.toStdString();
    }
    EXPECT_TRUE(boxes_.isEmpty());

    // Without COMMAND, and with a result in a missing folder, CertInfo fails and shows one box.
    TStringList list;
    const QString missing = dir_->file(QStringLiteral("chybi/INFO.TXT"));
    list.Add(QStringLiteral("RESULT=") + missing);
    list.Add(QStringLiteral("CERTSTRING=Podpis#11"));
    EXPECT_FALSE(CertInfo(list));
    // Unlike Cert, CertInfo does not create the result's folder.
    EXPECT_FALSE(QDir(dir_->file(QStringLiteral("chybi"))).exists());
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_TRUE(
        boxes_[0].text.startsWith(QStringLiteral("Chyba ve funkci CertInfo - nelze uložit výsledek do ") +
                                  missing + QStringLiteral("!\r\n")))
        << boxes_[0].text.toStdString();
    EXPECT_EQ(boxes_[0].caption, QStringLiteral("TESSVAR"));
}

// The name part of an ID string keeps the low byte of each character of the common name, so a
// name with U+010A carries a line feed: it must not start a line of its own in the result file.
TEST_F(ChooserTest, ANameThatCarriesALineBreakStaysInItsLine)
{
    // This test uses its own database; the next SetUp points the store back at the suite's
    // database.
    TestDir own;
    CertFactory f(own.file(QStringLiteral("certs")));
    f.make(QStringLiteral("tricky"),
           certchooser::issued(QStringLiteral("/CN=PodpisĊRESULT=CHYBA"), QStringLiteral("15"), QString()));
    NssDatabase db(own.file(QStringLiteral("nssdb")), QString());
    db.importPfx(f.pfx(QStringLiteral("tricky"), QStringLiteral("x")), QStringLiteral("x"));
    platform::certstore::setDatabaseFolder(db.folder());

    then([](TCertificat &d) {
        pick(certificates(d), QStringLiteral("PodpisĊRESULT=CHYBA"));
        EXPECT_EQ(d.CertificatString(), QStringLiteral("Podpis\nRESULT=CHYBA#15"));
        click(d, "btnOK");
    });
    const QStringList out = cert({});
    ASSERT_EQ(out.size(), 3) << out.join(u'|').toStdString();
    EXPECT_EQ(out[0], QStringLiteral("RESULT=OK"));
    // The line feed becomes a space in the written ID string, so the file keeps three lines and no
    // line of its own reads RESULT=CHYBA.
    EXPECT_EQ(out[1], QStringLiteral("CERTSTRING=Podpis RESULT=CHYBA#15"));
    EXPECT_TRUE(out[2].startsWith(QStringLiteral("CERTINFO=Název: Podpis?RESULT=CHYBA#CRLF#SN: 15#CRLF#")))
        << "code page 1250 has no Ċ";
}
