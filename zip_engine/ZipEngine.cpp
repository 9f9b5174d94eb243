#include "zip_engine/ZipEngine.h"

struct ZipEngine::Private {
    bool abort = false;
    int packingLevel = 6;
    QString targetFolder;
    bool subfolderA = false;
    bool addHidden = false;
    bool multiVolume = false;
    QString password;
    bool subfolderB = false;
    QString scratchFolder;
    bool useStoredPaths = false;
    bool useScratchFile = false;
    QString archivePath;
    QString fileSpecList;
};

ZipEngine::ZipEngine(QObject *parent) : QObject(parent), d(std::make_unique<Private>()) {}
ZipEngine::~ZipEngine() = default;

bool ZipEngine::Abort() const {
    return d->abort;
}
void ZipEngine::setAbort(bool abort) {
    d->abort = abort;
}
int ZipEngine::PackingLevel() const {
    return d->packingLevel;
}
void ZipEngine::setPackingLevel(int level) {
    d->packingLevel = qBound(0, level, 9);
}
QString ZipEngine::TargetFolder() const {
    return d->targetFolder;
}
void ZipEngine::setTargetFolder(const QString &folder) {
    d->targetFolder = folder;
}
bool ZipEngine::SubfolderSwitchA() const {
    return d->subfolderA;
}
void ZipEngine::setSubfolderSwitchA(bool on) {
    d->subfolderA = on;
}
bool ZipEngine::AddHiddenFiles() const {
    return d->addHidden;
}
void ZipEngine::setAddHiddenFiles(bool on) {
    d->addHidden = on;
}
bool ZipEngine::MultiVolumeMode() const {
    return d->multiVolume;
}
void ZipEngine::setMultiVolumeMode(bool on) {
    d->multiVolume = on;
}
QString ZipEngine::EntryPassword() const {
    return d->password;
}
void ZipEngine::setEntryPassword(const QString &password) {
    d->password = password;
}
bool ZipEngine::SubfolderSwitchB() const {
    return d->subfolderB;
}
void ZipEngine::setSubfolderSwitchB(bool on) {
    d->subfolderB = on;
}
QString ZipEngine::ScratchFolder() const {
    return d->scratchFolder;
}
void ZipEngine::setScratchFolder(const QString &folder) {
    d->scratchFolder = folder;
}
bool ZipEngine::UseStoredPaths() const {
    return d->useStoredPaths;
}
void ZipEngine::setUseStoredPaths(bool on) {
    d->useStoredPaths = on;
}
bool ZipEngine::UseScratchFile() const {
    return d->useScratchFile;
}
void ZipEngine::setUseScratchFile(bool on) {
    d->useScratchFile = on;
}
QString ZipEngine::ArchivePath() const {
    return d->archivePath;
}
void ZipEngine::setArchivePath(const QString &path) {
    d->archivePath = path;
}
int ZipEngine::EntryCount() const {
    return 0;
}
QString ZipEngine::ArchiveComment() const {
    return {};
}
qint16 ZipEngine::setArchiveComment(const QString &) {
    return Ok;
}
QString ZipEngine::FileSpecList() const {
    return d->fileSpecList;
}
void ZipEngine::setFileSpecList(const QString &list) {
    d->fileSpecList = list;
}

qint16 ZipEngine::VerifyArchive() {
    return Ok;
}
qint16 ZipEngine::RepairArchive(bool) {
    return Ok;
}
qint16 ZipEngine::PackFiles(int) {
    return Ok;
}
qint16 ZipEngine::UnpackFiles(int) {
    return Ok;
}
qint16 ZipEngine::EnumerateEntries() {
    return Ok;
}
qint16 ZipEngine::StampArchiveDate() {
    return Ok;
}
qint16 ZipEngine::DeleteEntries() {
    return Ok;
}

QDateTime ZipEngine::dosTimeToDateTime(quint32) {
    return {};
}
quint32 ZipEngine::dateTimeToDosTime(const QDateTime &) {
    return 0;
}
