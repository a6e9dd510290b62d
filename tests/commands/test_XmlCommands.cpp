// VALIDATEXML's result file and XMLROZVVYSL's merge of tax-return records, its questions and what
// it leaves alone.
#include "commands/XmlCommands.h"

#include "commandtest.h"
#include "platform/codepage.h"
#include "support/skip.h"
#include "support/specialfiles.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <QRegularExpression>

namespace {

// Path of a file in the xml folder of the test data.
QString data(const char *Name)
{
    return QStringLiteral(TESSVAR_TEST_DATA "/xml/") + QString::fromUtf8(Name);
}

// In the XSD value, kEntry (character 3) separates schema entries and kField (character 2)
// separates a schema from its namespace. In the result's ERROR line, kField separates the wrapped
// pieces.
const QChar kEntry(3), kField(2);
const QString kOrderNsText = QStringLiteral("urn:tessvar:test:order");

class ValidateXmlTest : public CommandTest
{
protected:
    // The result file's lines (CR LF after each, in the ANSI code page).
    QStringList runValidation(const QString &XmlFile, const QString &Xsd, bool Valid)
    {
        // Runs ValidateXML with the three keys and checks its return against Valid before the
        // result file is read.
        EXPECT_EQ(ValidateXML(request({QStringLiteral("XMLFILE=") + XmlFile, QStringLiteral("XSD=") + Xsd,
                                       QStringLiteral("RESPONSE=") + path("OUT.TXT")})),
                  Valid);
        const QByteArray bytes = read("OUT.TXT");
        EXPECT_TRUE(bytes.endsWith("\r\n"));
        QStringList lines = platform::codepage::fromAnsi(bytes).split(QStringLiteral("\r\n"));
        // Splitting at CR LF leaves an empty element after the last line, which is removed here.
        lines.removeLast();
        for (const QString &line : lines)
            EXPECT_FALSE(line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')));
        return lines;
    }
};

TEST_F(ValidateXmlTest, AValidDocumentReplacesAnEarlierResult)
{
    write("OUT.TXT", "VALIDACE=ERROR\r\nERROR=old\r\n");
    // An earlier result that is read-only must still be replaced by the new one.
    makeReadOnly(path("OUT.TXT"));
    EXPECT_EQ(runValidation(data("order-valid.xml"),
                            data("order.xsd") + kField + QStringLiteral("urn:tessvar:test:order"), true),
              QStringList{QStringLiteral("VALIDACE=OK")});
}

TEST_F(ValidateXmlTest, TheMessageNamesTheElementWithoutItsNamespace)
{
    // Two entries, one without a namespace; only the other's namespace is removed.
    const QString xsd =
        data("order.xsd") + kField + QStringLiteral("urn:tessvar:test:order") + kEntry + data("note.xsd");
    const QStringList lines = runValidation(data("order-unexpected.xml"), xsd, false);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("VALIDACE=ERROR"));
    const QStringList parts = lines[1].split(kField);
    // The first piece is the heading after ERROR=. The second begins the reason with the element's
    // bare name.
    EXPECT_EQ(parts.first(), QStringLiteral("ERROR=Chyba při validaci XML dokumentu:"));
    EXPECT_TRUE(parts[1].startsWith(QStringLiteral("Element 'Bogus': This element is not expected.")))
        << parts[1].toStdString();
    EXPECT_FALSE(lines[1].contains(QStringLiteral("urn:tessvar")));
    EXPECT_FALSE(lines[1].contains(QStringLiteral("{}")));
    for (const QString &part : parts)
        EXPECT_LE(part.size(), 65 + 6);
    // An empty piece follows the reason. After it come the heading for the quoted source line and
    // that line with the offending element.
    EXPECT_TRUE(lines[1].contains(kField + QString(kField) + QStringLiteral("XML validační chyba elementu:") +
                                  kField + QStringLiteral("  <Item>Šroubek</Item>   <Bogus/>") + kField));
    // The location closes the line.
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("na řádce: 3 sloupec: 26")));
}

TEST_F(ValidateXmlTest, WithoutTheNamespaceInTheRequestTheBracesStay)
{
    const QStringList lines = runValidation(data("order-unexpected.xml"), data("order.xsd"), false);
    ASSERT_EQ(lines.size(), 2);
    // With no namespace after kField, the element keeps its {namespace} prefix.
    EXPECT_TRUE(lines[1].contains(QStringLiteral("{urn:tessvar:test:order}Bogus")));
}

TEST_F(ValidateXmlTest, MissingFiles)
{
    const QString missing = path("NONE.XML");
    EXPECT_EQ(
        runValidation(missing, data("order.xsd"), false),
        (QStringList{QStringLiteral("VALIDACE=ERROR"),
                     QStringLiteral("ERROR=Validace nebyla provedena - XML soubor [%1] pro typovou kontrolu "
                                    "neexistuje.")
                         .arg(missing)}));
    // The blank entry between the two files is skipped, so the missing file reported is NONE.XSD,
    // named without its namespace.
    const QString xsd = data("order.xsd") + kEntry + QStringLiteral("  ") + kEntry + path("NONE.XSD") +
                        kField + QStringLiteral("urn:x");
    EXPECT_EQ(
        runValidation(data("order-valid.xml"), xsd, false),
        (QStringList{QStringLiteral("VALIDACE=ERROR"),
                     QStringLiteral("ERROR=Validace nebyla provedena - definiční soubor [%1] pro typovou "
                                    "kontrolu neexistuje.")
                         .arg(path("NONE.XSD"))}));
}

TEST_F(ValidateXmlTest, AnEmptySchemaListChecksOnlyWellFormedness)
{
    // With no schema only well-formedness is checked: order-bad-count.xml passes and
    // order-malformed.xml fails with its location.
    EXPECT_EQ(runValidation(data("order-bad-count.xml"), QString(), true),
              QStringList{QStringLiteral("VALIDACE=OK")});
    const QStringList lines = runValidation(data("order-malformed.xml"), QString(), false);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("na řádce: 3 sloupec: 22")));
}

TEST_F(ValidateXmlTest, ALongReasonIsCutAt65)
{
    // An element name of 100 characters: the word without blanks is cut into 65 and the rest.
    const QString name(100, QLatin1Char('A'));
    // An element with this 100-letter name is not expected by note.xsd.
    write("LONG.XML", "<Note id=\"1\"><Text>a</Text><" + name.toUtf8() + "/></Note>");
    const QStringList lines = runValidation(path("LONG.XML"), data("note.xsd"), false);
    ASSERT_EQ(lines.size(), 2);
    const QStringList parts = lines[1].split(kField);
    // Pieces 1 to 4 are "Element", then the quote and 64 letters (65 characters), then the other
    // 36 letters with "': This element is not" (58 characters), and then "expected." alone, since
    // adding it to the piece before would pass 65.
    EXPECT_EQ(parts.mid(1, 4), (QStringList{QStringLiteral("Element"), QLatin1Char('\'') + name.left(64),
                                            name.mid(64) + QStringLiteral("': This element is not"),
                                            QStringLiteral("expected.")}))
        << lines[1].toStdString();
}

TEST_F(ValidateXmlTest, ACompileErrorIsWrappedOnLinesOfItsOwn)
{
    // NoSuchType is not defined, so the schema fails to compile before any document is checked.
    write("WRONG.XSD", "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"urn:x\">"
                       "<xs:element name=\"A\" type=\"NoSuchType\"/></xs:schema>");
    const QStringList lines = runValidation(data("order-valid.xml"), path("WRONG.XSD"), false);
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("ERROR=")));
    for (qsizetype i = 1; i < lines.size(); ++i)
        EXPECT_LE(lines[i].size() - (i == 1 ? 6 : 0), 65) << lines[i].toStdString();
    EXPECT_TRUE(lines.join(QLatin1Char(' ')).contains(QStringLiteral("References from this schema")))
        << lines.join(QLatin1Char('|')).toStdString();
}

TEST_F(ValidateXmlTest, ARemoteSchemaFailsWithTheCompileError)
{
    const QStringList lines = runValidation(data("note-1250-valid.xml"), data("remote.xsd"), false);
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines.join(QString()).contains(QStringLiteral("127.0.0.1:9/remote.xsd")))
        << lines.join(QLatin1Char('|')).toStdString();
}

TEST_F(ValidateXmlTest, ABlankResponseRaises)
{
    // A blank RESPONSE makes ValidateXML throw instead of returning a result.
    EXPECT_ANY_THROW(ValidateXML(request({QStringLiteral("XMLFILE=") + data("order-valid.xml"),
                                          QStringLiteral("XSD="), QStringLiteral("RESPONSE=")})));
}

// A FIFO, a socket or a device as the document or as a schema: the result file says why at once.
TEST_F(ValidateXmlTest, AFifoASocketOrADeviceEndsTheCommandAtOnceWithItsError)
{
    const std::vector<specialfiles::Special> specials =
        specialfiles::makeAll(root_, QStringLiteral("SPECIAL"));
    ASSERT_GE(specials.size(), 2u) << "a FIFO and a socket at least";
    for (const specialfiles::Special &special : specials) {
        for (const bool asSchema : {true, false}) {
            SCOPED_TRACE(special.kind.toStdString() + (asSchema ? " as XSD" : " as XMLFILE"));
            const specialfiles::FifoRelease release(special.path, 30);
            QElapsedTimer timer;
            timer.start();
            // Each special file is tried as the only schema and as the document, with a real file
            // in the other role.
            const QStringList lines = asSchema ? runValidation(data("order-valid.xml"), special.path, false)
                                               : runValidation(special.path, data("order.xsd"), false);
            // Staying under 10 s shows the command did not block opening a FIFO that has no
            // writer.
            EXPECT_LT(timer.elapsed(), 10000) << "waited for the FIFO's writer";
            ASSERT_GE(lines.size(), 2);
            EXPECT_EQ(lines[0], QStringLiteral("VALIDACE=ERROR"));
            // The error names the file as not an ordinary file, and afterwards the special file
            // still has its kind.
            EXPECT_TRUE(lines.join(QLatin1Char(' ')).contains(QStringLiteral("obyčejný soubor")))
                << lines.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(specialfiles::kindOf(special.path), special.kind);
        }
    }
}

// A document of one line of megabytes with an error on it: the result quotes a bounded piece of
// the line, so it stays small however long the line is.
TEST_F(ValidateXmlTest, AnErrorOnAHugeLineGivesASmallResultFile)
{
    QByteArray document = "<?xml version=\"1.0\"?><Order xmlns=\"urn:tessvar:test:order\">";
    for (int i = 0; i < 400000; ++i)
        document += "<Item>Matice</Item>";
    document += "<Count>x</Count></Order>";
    write("HUGE.XML", document);
    const QStringList lines =
        runValidation(path("HUGE.XML"), data("order.xsd") + kField + kOrderNsText, false);
    ASSERT_EQ(lines.size(), 2);
    // The column is the 1-based offset of <Count>, counted on this all-ASCII line.
    EXPECT_TRUE(
        lines[1].endsWith(QStringLiteral("na řádce: 1 sloupec: %1").arg(document.indexOf("<Count>") + 1)))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("<Count>x</Count></Order>"))) << lines[1].toStdString();
    // Only a bounded piece of the line is quoted, which keeps the whole result file under 1 KiB.
    EXPECT_LT(read("OUT.TXT").size(), 1024);
}

// ---- XMLROZVVYSL ------------------------------------------------------------------------------

const QByteArray kTarget = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<Pisemnost nazevSW=\"Zavex\">\n"
                           "<DPPDP8 verzePis=\"01.01\">\n"
                           "<VetaD k_uladis=\"DPP\" dokument=\"DP8\"/>\n"
                           "<VetaUA c_radku=\"1\" old=\"1\"/>\n"
                           "<VetaP ic=\"12345678\"/>\n"
                           "<VetaUB old=\"2\"/>\n"
                           "<VetaUA old=\"3\"/>\n"
                           "<vetaua keep=\"yes\"/>\n"
                           "</DPPDP8>\n"
                           "</Pisemnost>\n";
// Of these records, kMerged takes the VetaUA and VetaUD elements in source order. It leaves out
// vetaua, whose letter case differs, and VetaP.
const QByteArray kSource = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<Pisemnost>\n"
                           "<DPPDP8>\n"
                           "<VetaUA n=\"1\"/><VetaUD n=\"2\">Čáslav</VetaUD><VetaUA n=\"3\"><x/></VetaUA>"
                           "<vetaua skip=\"yes\"/><VetaP/><VetaUA n=\"4\"/>\n"
                           "</DPPDP8>\n"
                           "</Pisemnost>\n";
// The target's VetaUA and VetaUB records are removed, but their line breaks stay. VetaP and vetaua
// stay. The copies follow the last child just before </DPPDP8>, and VetaD gets uv_rozsah set to
// TYP.
const QByteArray kMerged = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<Pisemnost nazevSW=\"Zavex\">\n"
                           "<DPPDP8 verzePis=\"01.01\">\n"
                           "<VetaD k_uladis=\"DPP\" dokument=\"DP8\" uv_rozsah=\"B\"/>\n"
                           "\n"
                           "<VetaP ic=\"12345678\"/>\n"
                           "\n"
                           "\n"
                           "<vetaua keep=\"yes\"/>\n"
                           "<VetaUA n=\"1\"/><VetaUD n=\"2\">Čáslav</VetaUD><VetaUA n=\"3\"><x/></VetaUA>"
                           "<VetaUA n=\"4\"/></DPPDP8>\n"
                           "</Pisemnost>\n";

class MergeTest : public CommandTest
{
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        // Every message box is recorded with its text, caption and flags and answered with answer_
        // instead of being shown.
        platform::msgbox::setHook([this](const platform::msgbox::Call &call) {
            boxes_.append({call.text, call.caption, call.flags});
            return answer_;
        });
    }
    bool merge(const QString &Typ, const char *Tag = nullptr)
    {
        // XMLTAG is added only when Tag is given; without it the form element is DPPDP8.
        std::initializer_list<QString> lines{QStringLiteral("SOURCEFILE=") + path("SRC.XML"),
                                             QStringLiteral("TARGETFILE=") + path("DST.XML"),
                                             QStringLiteral("TYP=") + Typ};
        TStringList list = request(lines);
        if (Tag != nullptr)
            list.Add(QStringLiteral("XMLTAG=") + QString::fromUtf8(Tag));
        return XMLRozvVysl(list);
    }
    // Builds the expected question. Pisemnost picks the text for a missing Pisemnost element over
    // the text for a missing form element named Tag.
    [[nodiscard]] QString question(bool Pisemnost, const char *Tag = "DPPDP8") const
    {
        const QString target = path("DST.XML");
        if (Pisemnost)
            return QStringLiteral("V cílovém souboru ") + target +
                   QStringLiteral("\r\nnení nalezen člen \"Pisemnost\" pro písemnost daňového přiznání!\r\n"
                                  "Příčinou může být, že se jedná o chybný dokument.\r\n"
                                  "Mám přesto pokračovat a založit v souboru\r\nodpovídající písemnost ?");
        return QStringLiteral("V cílovém souboru ") + target + QStringLiteral("\r\nnení nalezen člen ") +
               QString::fromUtf8(Tag) +
               QStringLiteral(" pro písemnost daňového přiznání!\r\n"
                              "Příčinou může být, že se jedná o chybný dokument,\r\n"
                              "nebo je XML přiznání z jiného roku.\r\n"
                              "Mám přesto pokračovat a založit v dokumentu\r\nodpovídající písemnost ?");
    }
    // Yes/No buttons with a warning icon, and the second button, No, as the default.
    static constexpr unsigned kAsk =
        platform::msgbox::MB_YESNO | platform::msgbox::MB_ICONWARNING | platform::msgbox::MB_DEFBUTTON2;
    int answer_ = platform::msgbox::IDYES;
};

TEST_F(MergeTest, RecordsAreReplacedInSourceOrderAndVetaDIsMarked)
{
    write("SRC.XML", kSource);
    write("DST.XML", kTarget);
    EXPECT_TRUE(merge(QStringLiteral("B")));
    EXPECT_EQ(read("DST.XML"), kMerged);
    EXPECT_TRUE(boxes_.isEmpty());
    // A clean merge shows no box and reports nothing through seen().
    EXPECT_EQ(seen().shown, 0);
}

TEST_F(MergeTest, EncodingAndByteOrderMarkAreKept)
{
    struct Case
    {
        QByteArray declaration, mark;
        int codePage; // 0: UTF-8
    };
    const Case cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "\xEF\xBB\xBF", 0},
        {"<?xml version=\"1.0\"?>", "\xEF\xBB\xBF", 0},
        {"<?xml version=\"1.0\" encoding=\"windows-1250\"?>", "", 1250},
    };
    int i = 0;
    for (const Case &c : cases) {
        useCaseFolder(i++);
        const auto encode = [&c](const QString &text) {
            return c.codePage == 0 ? text.toUtf8() : platform::codepage::fromUnicode(text, c.codePage);
        };
        // Source and target carry the same mark and declaration. The merged file must keep both
        // and encode the Czech text the same way.
        write("SRC.XML", c.mark + c.declaration +
                             encode(QStringLiteral("\n<Pisemnost><DPPDP8><VetaUA m=\"Žluťoučký kůň\"/>"
                                                   "</DPPDP8></Pisemnost>\n")));
        write("DST.XML",
              c.mark + c.declaration +
                  encode(QStringLiteral("\n<Pisemnost><DPPDP8><VetaD a=\"ř\"/></DPPDP8></Pisemnost>\n")));
        // TYP is a non-ASCII letter, so its encoding inside the attribute is checked too.
        EXPECT_TRUE(merge(QStringLiteral("Č")));
        EXPECT_EQ(read("DST.XML").toStdString(),
                  QByteArray(c.mark + c.declaration +
                             encode(QStringLiteral("\n<Pisemnost><DPPDP8><VetaD a=\"ř\" uv_rozsah=\"Č\"/>"
                                                   "<VetaUA m=\"Žluťoučký kůň\"/></DPPDP8></Pisemnost>\n")))
                      .toStdString())
            << c.declaration.constData();
    }
}

TEST_F(MergeTest, AbsentTagMeansDPPDP8AndAnEmptyTypIsSet)
{
    // Only DPPDP8's records are taken; DPFDP5's VetaUA is ignored.
    write("SRC.XML", "<Pisemnost><DPPDP8><VetaUB/></DPPDP8><DPFDP5><VetaUA/></DPFDP5></Pisemnost>");
    write("DST.XML", "<Pisemnost><DPFDP5/><DPPDP8/></Pisemnost>");
    EXPECT_TRUE(merge(QString()));
    // A target without a declaration gets <?xml version="1.0"?> and a trailing newline. The
    // missing VetaD is created after the copies, with an empty uv_rozsah.
    EXPECT_EQ(read("DST.XML"),
              "<?xml version=\"1.0\"?>\n"
              "<Pisemnost><DPFDP5/><DPPDP8><VetaUB/><VetaD uv_rozsah=\"\"/></DPPDP8></Pisemnost>\n");
}

TEST_F(MergeTest, AnotherYearAnsweredNoLeavesTheTargetUntouched)
{
    write("SRC.XML", kSource);
    write("DST.XML", kTarget);
    answer_ = platform::msgbox::IDNO;
    // XMLTAG names a form the target lacks. The No answer returns false before anything is
    // written.
    EXPECT_FALSE(merge(QStringLiteral("B"), "DPPDP9"));
    EXPECT_EQ(read("DST.XML"), kTarget);
    ASSERT_EQ(boxes_.size(), 1);
    // The caption Varování and the kAsk flags are checked along with the text.
    EXPECT_EQ(boxes_[0], (Box{question(false, "DPPDP9"), QStringLiteral("Varování"), kAsk}));
}

TEST_F(MergeTest, AnotherYearAnsweredYesCreatesTheFormElement)
{
    write("SRC.XML", "<Pisemnost><DPPDP9><VetaUA/></DPPDP9></Pisemnost>");
    write("DST.XML", "<Pisemnost><DPPDP8/></Pisemnost>");
    // After Yes, DPPDP9 is created after the existing DPPDP8 and holds the copied record and a new
    // VetaD.
    EXPECT_TRUE(merge(QStringLiteral("A"), "DPPDP9"));
    EXPECT_EQ(read("DST.XML"),
              "<?xml version=\"1.0\"?>\n"
              "<Pisemnost><DPPDP8/><DPPDP9><VetaUA/><VetaD uv_rozsah=\"A\"/></DPPDP9></Pisemnost>\n");
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_EQ(boxes_[0].text, question(false, "DPPDP9"));
}

TEST_F(MergeTest, ATargetWithAnotherTopElementIsNeverSavedWithTwo)
{
    const QByteArray target = "<Jiny><DPPDP8/></Jiny>";
    write("SRC.XML", kSource);
    write("DST.XML", target);
    answer_ = platform::msgbox::IDNO;
    EXPECT_FALSE(merge(QStringLiteral("B")));
    ASSERT_EQ(boxes_.size(), 1);
    // The top element is not Pisemnost, so the Pisemnost question is asked.
    EXPECT_EQ(boxes_[0], (Box{question(true), QStringLiteral("Varování"), kAsk}));
    answer_ = platform::msgbox::IDYES;
    // Even after Yes, the merge fails rather than save a document with a second top element. The
    // failure is reported once and the target is unchanged.
    EXPECT_FALSE(merge(QStringLiteral("B")));
    EXPECT_EQ(read("DST.XML"), target);
    EXPECT_EQ(seen().shown, 1);
    EXPECT_TRUE(seen().message.contains(QStringLiteral("XMLRozvVysl")));
}

TEST_F(MergeTest, ASourceWithoutTheFormLeavesVetaDAsItWas)
{
    write("SRC.XML", "<Pisemnost><DPFDP5><VetaUA/></DPFDP5></Pisemnost>");
    write("DST.XML", "<Pisemnost><DPPDP8><VetaD/><VetaUA/></DPPDP8></Pisemnost>");
    EXPECT_TRUE(merge(QStringLiteral("B")));
    // The target's records are still removed even though the source has none for DPPDP8, and VetaD
    // gets no uv_rozsah.
    EXPECT_EQ(read("DST.XML"), "<?xml version=\"1.0\"?>\n<Pisemnost><DPPDP8><VetaD/></DPPDP8></Pisemnost>\n");
}

TEST_F(MergeTest, MissingFilesAreReportedAndNothingChanges)
{
    write("DST.XML", kTarget);
    // First SRC.XML is missing; then DST.XML is missing, and it is not created.
    EXPECT_FALSE(merge(QStringLiteral("B")));
    write("SRC.XML", kSource);
    QFile::remove(path("DST.XML"));
    EXPECT_FALSE(merge(QStringLiteral("B")));
    EXPECT_FALSE(exists("DST.XML"));
    const unsigned error = platform::msgbox::MB_ICONERROR;
    // Both are error boxes captioned TESSVAR that name the missing file.
    EXPECT_EQ(boxes_, (QList<Box>{{QStringLiteral("Neexistuje soubor ") + path("SRC.XML"),
                                   QStringLiteral("TESSVAR"), error},
                                  {QStringLiteral("Neexistuje soubor ") + path("DST.XML"),
                                   QStringLiteral("TESSVAR"), error}}));
}

TEST_F(MergeTest, ADocumentThatIsNotWellFormedIsReportedAndTheTargetStays)
{
    write("SRC.XML", kSource);
    const QByteArray broken = "<Pisemnost><DPPDP8></Pisemnost>";
    write("DST.XML", broken);
    // The unclosed DPPDP8 makes the target not well-formed. The merge returns false, makes one
    // report naming XMLRozvVysl, and leaves the target's bytes unchanged.
    EXPECT_FALSE(merge(QStringLiteral("B")));
    EXPECT_EQ(read("DST.XML"), broken);
    EXPECT_EQ(seen().shown, 1);
    EXPECT_TRUE(seen().message.contains(QStringLiteral("XMLRozvVysl")));
}

// An external entity is never read: a record that uses one is not copied without its text, the
// merge is refused with the entity's file named, and the target stays as it was.
TEST_F(MergeTest, AnExternalEntityIsNotExpanded)
{
    write("SECRET.TXT", "tajne");
    write("SRC.XML", "<!DOCTYPE Pisemnost [<!ENTITY s SYSTEM \"" + path("SECRET.TXT").toUtf8() +
                         "\">]><Pisemnost><DPPDP8><VetaUA a=\"1\">&s;</VetaUA></DPPDP8></Pisemnost>");
    const QByteArray target = "<Pisemnost><DPPDP8/></Pisemnost>";
    write("DST.XML", target);
    // The secret's content is never copied in. The merge fails and its report names SECRET.TXT.
    EXPECT_FALSE(merge(QStringLiteral("B")));
    EXPECT_EQ(read("DST.XML"), target);
    EXPECT_EQ(seen().shown, 1);
    EXPECT_TRUE(seen().message.contains(QStringLiteral("SECRET.TXT"))) << seen().message.toStdString();
}

// The source's records are copied with their entities expanded (in text and attributes, one
// entity in another included), so the saved target parses on its own; the target's own entities
// stay as its declarations serve them. An expansion out of all proportion is refused.
TEST_F(MergeTest, EntitiesOfTheSourceAreExpandedAndTheTargetParses)
{
    write("SRC.XML",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<!DOCTYPE Pisemnost [<!ENTITY firma \"ACME &amp; syn, &mesto;\"><!ENTITY mesto \"Čáslav\">]>\n"
          "<Pisemnost><DPPDP8><VetaUA nazev=\"&firma;\">&firma;</VetaUA>"
          "<VetaUD>&mesto;<x>&#x10D;</x></VetaUD></DPPDP8></Pisemnost>\n");
    write("DST.XML", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<!DOCTYPE Pisemnost [<!ENTITY sw \"Zavex\">]>\n"
                     "<Pisemnost nazevSW=\"&sw;\"><DPPDP8><VetaD/><VetaUA/></DPPDP8></Pisemnost>\n");
    EXPECT_TRUE(merge(QStringLiteral("B")));
    EXPECT_EQ(seen().shown, 0) << seen().message.toStdString();
    const QByteArray merged = read("DST.XML");
    // firma's value holds mesto, expanded inside it, and its &amp; is written back escaped.
    EXPECT_TRUE(merged.contains("<VetaUA nazev=\"ACME &amp; syn, Čáslav\">ACME &amp; syn, Čáslav</VetaUA>"))
        << merged.toStdString();
    // The character reference &#x10D; is written as the character itself.
    EXPECT_TRUE(merged.contains("<VetaUD>Čáslav<x>č</x></VetaUD>")) << merged.toStdString();
    // The target's own entity reference stays as written, served by its kept declaration.
    EXPECT_TRUE(merged.contains("nazevSW=\"&sw;\"")) << merged.toStdString();
    EXPECT_FALSE(merged.contains("&firma;") || merged.contains("&mesto;")) << merged.toStdString();
    if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
        TESSVAR_SKIP_FOR_MISSING("xmllint (libxml2-utils)");
    QProcess xmllint;
    // xmllint --noout exits with 0 only if the saved target parses on its own.
    xmllint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path("DST.XML")});
    ASSERT_TRUE(xmllint.waitForFinished(60000));
    EXPECT_EQ(xmllint.exitCode(), 0) << xmllint.readAllStandardError().toStdString();

    QByteArray bomb = "<!DOCTYPE Pisemnost [<!ENTITY a0 \"aaaaaaaaaa\">";
    // Each of a1 to a9 is ten references to the entity before it, so a9 expands to 10^10
    // characters from a0's ten.
    for (int i = 1; i < 10; ++i)
        bomb += QStringLiteral("<!ENTITY a%1 \"%2\">")
                    .arg(i)
                    .arg(QStringLiteral("&a%1;").arg(i - 1).repeated(10))
                    .toUtf8();
    bomb += "]><Pisemnost><DPPDP8><VetaUA>&a9;</VetaUA></DPPDP8></Pisemnost>";
    write("SRC.XML", bomb);
    // The merge is refused, and DST.XML keeps the result of the first merge.
    EXPECT_FALSE(merge(QStringLiteral("B")));
    EXPECT_EQ(read("DST.XML"), merged);
    EXPECT_EQ(seen().shown, 1);
}

} // namespace
