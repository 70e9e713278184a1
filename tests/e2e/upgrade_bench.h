#pragma once

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>

#include "owner_account.h"
#include "support/small_disk.h"

// Everything one whole upgrade needs, in a folder of its own: a catalog with an
// older and a newer firmware for the phone's model, kestrup-server serving it,
// a virtual phone plugged on a bus of its own, and a program folder copied from
// the build (so a tool update or a record never touches the build), or an installed
// one. Runs the real kestrup there under its autopilot and follows it across restarts.
class UpgradeBench {
  public:
    static constexpr const char* kModel = "Z8";
    static constexpr const char* kOlder = "V1.0";
    static constexpr const char* kNewer = "V2.0";
    // The tool's time scale: small enough that the 20 s preparation wait and the 40 s
    // port wait take a second or two, large enough that the META connect still answers.
    static constexpr double kTimeScale = 0.05;

    // The phone starts at `phoneVersion` of kModel; `phoneOptions` go to
    // `phonesim create` after the full preset (a barcode of its own, …).
    explicit UpgradeBench(const QString& phoneVersion = kOlder,
                          const QStringList& phoneOptions = {});
    // A tool installed from a release instead of the build: its program folder is used
    // where it lies, kestrup-server and phonesim come from the tools' folder, and the
    // tool and the phone run as the owner, in the owner's home. The bench's own folder
    // (phone, bus, runtime and temporary folders) is given to the owner, so the folder
    // it lies in must let the owner through.
    struct InstalledTool {
        QString programFolder;
        QString toolsFolder;
        QString home;
        OwnerAccount owner;
    };
    explicit UpgradeBench(const InstalledTool& installed);
    ~UpgradeBench();
    UpgradeBench(const UpgradeBench&) = delete;
    UpgradeBench& operator=(const UpgradeBench&) = delete;

    // False when the bench could not be built; problem() says why.
    bool ready() const { return problem_.isEmpty(); }
    const QString& problem() const { return problem_; }

    // --- catalog and server
    // The catalog is signed offline (kestrup-server --sign) with the vendor's key, which the
    // program folder trusts. A package changed by the vendor is signed again; one changed on
    // the way keeps the signature it had.
    enum class Change { ByTheVendor, OnTheWay };
    QString packageOf(const QString& version) const;
    // Its address on the server.
    QString packageUrl(const QString& version) const;
    // Replaces the package the server offers for `version`.
    void replacePackage(const QString& version, const QByteArray& bytes,
                        Change change = Change::ByTheVendor) const;
    // Adds an entry to the package of `version`; `entry` may climb out with "..".
    // `compression`: 7z's -mx level (0 stores the entry as it is).
    bool addToPackage(const QString& version, const QString& entry, const QByteArray& bytes,
                      int compression = 5, Change change = Change::ByTheVendor) const;
    bool removeFromPackage(const QString& version, const QString& entry) const;
    // Writes a file of the catalog (list.txt, answer.txt, …); `relative` to its root.
    bool writeCatalogFile(const QString& relative, const QByteArray& bytes) const;
    // Signs every package and the tool update of the catalog with `keyFile` (the vendor's
    // by default); false when kestrup-server could not.
    bool signCatalog(const QString& keyFile = {}) const;
    QString vendorKeyFile() const;
    // A new key pair of someone other than the vendor; its secret key file.
    QString makeOtherKey(const QString& name) const;
    // A genuine package of another model, signed by the vendor for that model: its
    // package and signature files.
    std::optional<std::pair<QString, QString>> otherModelsPackage(const QString& version);
    // An attacker's server, on a catalog of its own whose newer package is its own and
    // signed with its own key; the first server names it in its answer for the package.
    bool servePackageFromAttacker();
    // Offers the next tool version, signed with the vendor's key;
    // tampered: the archive is changed after it was signed. The archive's version
    // file names carriedVersion (four parts), by default that next version.
    bool offerToolUpdate(bool tampered, const QString& carriedVersion = {});
    // Offers these bytes as the next tool's archive, signed with the vendor's key.
    bool offerToolArchive(const QByteArray& bytes);
    QString nextToolFile() const;
    // The signed archive the server offers.
    QString toolArchive() const;
    // The server offers no newer tool again (the running tool's version).
    void withdrawToolUpdate() const;
    // kestrup-server with extra options (its faults); false when it did not start.
    bool startServer(const QStringList& options = {});
    void stopServer();
    // The server, or the package server when one runs, goes away: its
    // connections drop and new ones are refused.
    void takePackageServerDown();
    // It comes back on the same address, with `options` (its faults).
    bool bringPackageServerBack(const QStringList& options = {});
    // The main server the same way (the tool archive is fetched from it).
    void takeServerDown();
    bool bringServerBack(const QStringList& options = {});
    // The headers of every request the servers received, as they came.
    QString requestHeaders() const;
    // A second kestrup-server with these options serves the newer package; the
    // first names it in its answer for the package address.
    bool servePackageFrom(const QStringList& options);
    // The first server names this address ("host:port") for the newer package.
    bool servePackageAt(const QString& address) const;
    // The version list is asked of this address ("host:port"), the rest of the server.
    void pointListAt(const QString& address);
    // The settings name a port where nothing listens.
    void pointAtNoServer();
    // The request lines the server received, in order ("GET /port/...").
    QStringList serverRequests() const;

    // --- phone
    QString phoneFolder() const { return root_.filePath("phone"); }
    bool phonesim(const QStringList& arguments, QString* output = nullptr) const;
    QMap<QString, QString> phoneState() const;
    // What an upgrade must keep: the stand-in's protected-data digest, or on an
    // older stand-in its IMEIs, barcode and the two store digests.
    QString protectedData() const;
    bool setFault(const QString& key, const QString& value) const;
    bool clearFaults() const;
    bool plug() const;
    bool unplug() const;
    // What a person does after the tool died while it held the phone: pull the
    // cable and put it in again, so the phone powers off and shows its port.
    bool replug() const { return unplug() && plug(); }

    // --- someone else's phone of the same model, at the older version, with
    // an IMEI and barcode of its own; plugged on a port below the upgraded one.
    QString otherPhoneFolder() const { return root_.filePath("other"); }
    bool plugOtherPhone();
    bool unplugOtherPhone() const;
    QMap<QString, QString> otherPhoneState() const { return stateOf(otherPhoneFolder()); }

    // --- program folder
    QString programFolder() const { return programFolder_; }
    QString desktopFolder() const;
    // Where the tool keeps its download's part files: the bench's own cache folder.
    QString downloadFolder() const;
    // Names of the files and folders in a folder of the program folder, sorted;
    // empty for a missing folder.
    QStringList entriesOf(const QString& relative) const;
    bool exists(const QString& relative) const;
    QByteArray read(const QString& relative) const;
    bool write(const QString& relative, const QByteArray& bytes) const;
    // A copy of the program folder as it now is, for a run whose KESTRUP_HOME
    // names it while the programs start from the program folder; its path.
    QString copyProgramFolderElsewhere();
    // Puts CalData on a small disk of its own (a tmpfs of `bytes`) with what
    // the build ships in it; false with the reason when it cannot be mounted.
    bool putCalDataOnSmallDisk(qint64 bytes, QString* why);
    // Fills that disk until no more than `bytes` stay free.
    bool fillCalDataLeaving(qint64 bytes);
    // Removes what filled it: room made.
    bool freeCalData();

    // --- running the tool
    struct RunOptions {
        // Each line of the autopilot and each new line of the phone's trace
        // (as "trace <line>"), in the order seen.
        std::function<void(const QString& line)> onLine;
        // Every program of the folder is killed this long after the start.
        std::optional<int> killAfterMs;
        // Every program of the folder is killed once this answers true (asked
        // between two looks at the lines).
        std::function<bool()> killWhen;
        // No autopilot line for this long, or a walk longer than the time
        // limit, ends the walk as stalled (its programs are killed).
        int stallLimitMs = 20000;
        int timeLimitMs = 120000;
        // Extra environment of this run (KESTRUP_AUTOPILOT_RESULT, …).
        QMap<QString, QString> environment;
    };
    struct Walk {
        QStringList lines;
        bool killed = false;   // by killAfterMs or killPrograms() from onLine
        bool stalled = false;  // ended by the stall or the time limit
        QString lastPage() const;
        int starts() const;  // how many times a tool started (welcome pages)
        // The answered boxes whose text contains `text`.
        QStringList boxes(const QString& text = {}) const;
        // The longest the tool's window did not answer, from the autopilot's lag lines.
        qint64 largestLag() const;
        // What every tool of the walk wrote to its error output.
        QString errors;
        // The lines, then the error output: what a failing row shows.
        QString transcript() const;
    };
    // Starts kestrup and follows it, and every tool it restarts, until no
    // program of the folder runs.
    Walk run(const RunOptions& options);
    Walk run();
    // SIGKILL to every program running from the program folder, and for the rest of the
    // walk to any that one of them started.
    void killPrograms();

  private:
    void setUp(const QString& phoneVersion, const QStringList& phoneOptions);
    void fail(const QString& problem);
    QMap<QString, QString> stateOf(const QString& folder) const;
    bool makeCatalog();
    bool makePhone(const QString& version, const QStringList& options);
    bool makeProgramFolder();
    void writeSettings();
    bool makeVendorKey();
    bool offerSignedToolArchive();
    bool makePackage(const QString& catalog, const QString& model, const QString& version);
    std::optional<QString> launchServer(QProcess& server, const QStringList& options,
                                        const QString& name, const QString& port = "0",
                                        const QString& catalog = {});
    static void stop(QProcess& server);
    QProcessEnvironment toolEnvironment(const QMap<QString, QString>& extra) const;
    QList<qint64> programsRunning() const;
    void endPrograms();

    QTemporaryDir root_;
    QString programFolder_;
    QString toolsFolder_;  // kestrup-server and phonesim, ending in '/'
    QString home_;
    std::optional<OwnerAccount> owner_;
    std::unique_ptr<SmallDisk> calDataDisk_;  // unmounted before root_ goes
    QString problem_;
    QProcess server_;
    QProcess packageServer_;
    QString serverAddress_;
    QString packageServerAddress_;  // empty while the main server serves the package
    QString listAddress_;           // empty: the server's
    QByteArray updatePublicKey_;
    int runs_ = 0;
    bool killedPrograms_ = false;
};
