#pragma once
// The description of a component library (its classes, interfaces, members
// in vtable order and their dispatch numbers) and its version data, kept in
// the library file itself as resources and readable without loading it.
//
// Resources are one JSON text, NUL-terminated, in the ELF section
// ".qx_resources": {"VERSION": {...}, "TYPELIB": {"1": {...}}}.
// A library embeds it with PLATORIX_EMBED_RESOURCES.

#include "platform/com/com.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#define PLATORIX_RESOURCE_SECTION ".qx_resources"
#define PLATORIX_EMBED_RESOURCES(symbol, text)                                                                         \
    extern "C" __attribute__((section(PLATORIX_RESOURCE_SECTION), used, visibility("hidden"))) const char symbol[] =   \
        text

namespace platform::com {

struct ParamInfo {
    QString name;
    QString type;      // "BSTR", "unsigned char", "VARIANT", "VARIANT_BOOL", "short", ...
    QStringList flags; // "in", "out", "retval"
};

struct MemberInfo {
    QString name;
    DISPID dispid = 0;
    QString kind; // "propget", "method", ...
    QString resultType;
    QList<ParamInfo> params;
};

struct InterfaceInfo {
    QString name;
    IID iid;
    QString version;
    QString base;
    QStringList flags; // "hidden", "dual", "nonextensible", "oleautomation"
    QList<MemberInfo> members; // in vtable order, after the base's entries

    const MemberInfo *member(const QString &name) const; // ignoring case
    const MemberInfo *member(DISPID dispid) const;
};

struct ClassInfo {
    QString name;
    CLSID clsid;
    QString defaultInterface;
    QStringList flags; // "creatable"
};

struct TypeLibraryInfo {
    QString name;
    GUID libid;
    QString version;
    LCID lcid = 0;
    QStringList imports;
    QList<InterfaceInfo> interfaces;
    QList<ClassInfo> classes;

    static std::optional<TypeLibraryInfo> fromJson(const QJsonObject &json, QString *error = nullptr);
    QJsonObject toJson() const;

    const InterfaceInfo *interfaceById(const IID &iid) const;
    // "Library.Class"
    QString progId(const ClassInfo &cls) const { return name + QLatin1Char('.') + cls.name; }
};

struct VersionInfo {
    QString fileVersion;
    QString productVersion;
    bool oleSelfRegister = false;
    QJsonObject all;
};

// The resources of a library file, read from the file without loading it.
std::optional<QJsonObject> readResources(const QString &libraryFile, QString *error = nullptr);
// The resources from the embedded text itself (inside the library).
std::optional<QJsonObject> parseResources(const char *text, QString *error = nullptr);

std::optional<TypeLibraryInfo> typeLibraryFrom(const QJsonObject &resources, int number = 1, QString *error = nullptr);
std::optional<VersionInfo> versionFrom(const QJsonObject &resources, QString *error = nullptr);
std::optional<TypeLibraryInfo> loadTypeLibrary(const QString &libraryFile, int number = 1, QString *error = nullptr);
std::optional<VersionInfo> loadVersionInfo(const QString &libraryFile, QString *error = nullptr);

// GetIDsOfNames over an interface description: the first name is a member,
// the rest its parameters (numbered from 0 in declared order).
HRESULT idsOfNames(const InterfaceInfo &info, const QStringList &names, QList<DISPID> *ids);

} // namespace platform::com
