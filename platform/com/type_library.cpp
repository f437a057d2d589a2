/*
 * Reads a component library's description from JSON resources embedded in its ELF file without
 * loading it, and converts that description to and from JSON. readResources maps the file and
 * walks the section headers under Bytes bounds checks to find the resource section. It hands that
 * section's text to parseResources, and typeLibraryFrom and versionFrom then pick out the TYPELIB
 * and VERSION parts. fromJson builds the nested interface, member and class lists and rejects the
 * whole description at the first entry missing a required field. idsOfNames answers name-to-number
 * lookups over one parsed interface.
 */
#include "platform/com/type_library.h"
#include "platform/files/user_file.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstring>
#include <elf.h>

namespace platform::com {

namespace {

void fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
}

// A value that is not an array gives an empty list; elements that are not strings become empty
// strings.
QStringList stringList(const QJsonValue &v)
{
    QStringList out;
    for (const QJsonValue &e : v.toArray())
        out.append(e.toString());
    return out;
}

std::optional<GUID> guidOf(const QJsonObject &o, const char *key, QString *error)
{
    const auto g = GUID::fromString(o.value(QLatin1String(key)).toString());
    if (!g)
        fail(error, QStringLiteral("bad identifier \"%1\"").arg(QLatin1String(key)));
    return g;
}

// A JSON number is truncated to an integer. A string is read as decimal, or as hex after a 0x
// prefix in either case, and must fit in 32 bits: "0x60020001" is accepted, while "4294967296"
// gives nullopt.
std::optional<DISPID> dispidOf(const QJsonValue &v)
{
    if (v.isDouble())
        return DISPID(qint64(v.toDouble()));
    bool ok = false;
    const QString s = v.toString();
    const qulonglong n = s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? s.mid(2).toULongLong(&ok, 16)
                                                                                : s.toULongLong(&ok, 10);
    if (!ok || n > 0xFFFFFFFFull)
        return std::nullopt;
    return DISPID(std::uint32_t(n));
}

QJsonArray toArray(const QStringList &list)
{
    QJsonArray a;
    for (const QString &s : list)
        a.append(s);
    return a;
}

// Bounds-checked view of the file: a damaged or hostile file must give an
// error, never a read outside the mapping.
struct Bytes {
    const uchar *data;
    qint64 size;
    // Subtracts from size instead of adding offset and length, so huge header values cannot wrap
    // around: size 100, offset 90 and length 20 test 20 <= 10, which is false.
    bool has(quint64 offset, quint64 length) const
    {
        return offset <= quint64(size) && length <= quint64(size) - offset;
    }
};

} // namespace

// Returns the first member whose name matches ignoring case, or nullptr if there is none.
const MemberInfo *InterfaceInfo::member(const QString &n) const
{
    for (const MemberInfo &m : members)
        if (m.name.compare(n, Qt::CaseInsensitive) == 0)
            return &m;
    return nullptr;
}

// Matches by dispatch number and returns the first hit, so a later member with the same number is
// never found.
const MemberInfo *InterfaceInfo::member(DISPID dispid) const
{
    for (const MemberInfo &m : members)
        if (m.dispid == dispid)
            return &m;
    return nullptr;
}

// Requires the name and libid, each interface's name and iid, each member's name and dispatch
// number, and each class's name and clsid. One missing item rejects the whole description; other
// fields default to empty or zero.
std::optional<TypeLibraryInfo> TypeLibraryInfo::fromJson(const QJsonObject &json, QString *error)
{
    TypeLibraryInfo lib;
    lib.name = json.value(QLatin1String("name")).toString();
    const auto libid = guidOf(json, "libid", error);
    if (lib.name.isEmpty() || !libid) {
        fail(error, QStringLiteral("type library without name or identifier"));
        return std::nullopt;
    }
    lib.libid = *libid;
    lib.version = json.value(QLatin1String("version")).toString();
    lib.lcid = LCID(json.value(QLatin1String("lcid")).toInt());
    lib.imports = stringList(json.value(QLatin1String("imports")));
    for (const QJsonValue &iv : json.value(QLatin1String("interfaces")).toArray()) {
        const QJsonObject io = iv.toObject();
        InterfaceInfo itf;
        itf.name = io.value(QLatin1String("name")).toString();
        const auto iid = guidOf(io, "iid", error);
        if (itf.name.isEmpty() || !iid)
            return std::nullopt;
        itf.iid = *iid;
        itf.version = io.value(QLatin1String("version")).toString();
        itf.base = io.value(QLatin1String("base")).toString();
        itf.flags = stringList(io.value(QLatin1String("flags")));
        for (const QJsonValue &mv : io.value(QLatin1String("members")).toArray()) {
            const QJsonObject mo = mv.toObject();
            MemberInfo m;
            m.name = mo.value(QLatin1String("name")).toString();
            const auto dispid = dispidOf(mo.value(QLatin1String("dispid")));
            if (m.name.isEmpty() || !dispid) {
                fail(error, QStringLiteral("member without name or dispatch number in %1").arg(itf.name));
                return std::nullopt;
            }
            m.dispid = *dispid;
            m.kind = mo.value(QLatin1String("kind")).toString();
            m.resultType = mo.value(QLatin1String("result")).toString();
            for (const QJsonValue &pv : mo.value(QLatin1String("params")).toArray()) {
                const QJsonObject po = pv.toObject();
                m.params.append({po.value(QLatin1String("name")).toString(), po.value(QLatin1String("type")).toString(),
                                 stringList(po.value(QLatin1String("flags")))});
            }
            itf.members.append(m);
        }
        lib.interfaces.append(itf);
    }
    for (const QJsonValue &cv : json.value(QLatin1String("classes")).toArray()) {
        const QJsonObject co = cv.toObject();
        ClassInfo cls;
        cls.name = co.value(QLatin1String("name")).toString();
        const auto clsid = guidOf(co, "clsid", error);
        if (cls.name.isEmpty() || !clsid)
            return std::nullopt;
        cls.clsid = *clsid;
        cls.defaultInterface = co.value(QLatin1String("defaultInterface")).toString();
        cls.flags = stringList(co.value(QLatin1String("flags")));
        lib.classes.append(cls);
    }
    return lib;
}

QJsonObject TypeLibraryInfo::toJson() const
{
    QJsonArray itfs;
    for (const InterfaceInfo &i : interfaces) {
        QJsonArray members;
        for (const MemberInfo &m : i.members) {
            QJsonArray params;
            for (const ParamInfo &p : m.params)
                params.append(QJsonObject{{"name", p.name}, {"type", p.type}, {"flags", toArray(p.flags)}});
            // Dispatch numbers are written as "0x" and eight hex digits, which dispidOf reads back
            // through its string path: 5 becomes "0x00000005".
            members.append(QJsonObject{{"name", m.name},
                                       {"dispid", QStringLiteral("0x%1").arg(std::uint32_t(m.dispid), 8, 16, QChar('0'))},
                                       {"kind", m.kind},
                                       {"result", m.resultType},
                                       {"params", params}});
        }
        itfs.append(QJsonObject{{"name", i.name},
                                {"iid", i.iid.toString()},
                                {"version", i.version},
                                {"base", i.base},
                                {"flags", toArray(i.flags)},
                                {"members", members}});
    }
    QJsonArray cls;
    for (const ClassInfo &c : classes)
        cls.append(QJsonObject{{"name", c.name},
                               {"clsid", c.clsid.toString()},
                               {"defaultInterface", c.defaultInterface},
                               {"flags", toArray(c.flags)}});
    return QJsonObject{{"name", name},           {"libid", libid.toString()}, {"version", version},
                       {"lcid", int(lcid)},      {"imports", toArray(imports)}, {"interfaces", itfs},
                       {"classes", cls}};
}

const InterfaceInfo *TypeLibraryInfo::interfaceById(const IID &iid) const
{
    for (const InterfaceInfo &i : interfaces)
        if (i.iid == iid)
            return &i;
    return nullptr;
}

// text must be NUL-terminated: only the bytes before the first NUL are parsed. A top-level value
// that is not an object is rejected the same way as a syntax error.
std::optional<QJsonObject> parseResources(const char *text, QString *error)
{
    QJsonParseError perr{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &perr);
    if (perr.error != QJsonParseError::NoError || !doc.isObject()) {
        fail(error, QStringLiteral("resources are damaged: %1").arg(perr.errorString()));
        return std::nullopt;
    }
    return doc.object();
}

std::optional<QJsonObject> readResources(const QString &libraryFile, QString *error)
{
    // The path comes from the settings: a FIFO or device there is not waited on.
    QFile file;
    // Only a regular file passes; anything else fails before the file is read.
    if (platform::openUserFile(file, libraryFile) != platform::UserFileState::Regular) {
        fail(error, QStringLiteral("cannot open %1: not a readable regular file").arg(libraryFile));
        return std::nullopt;
    }
    const qint64 size = file.size();
    // The whole file is mapped; an empty file and a failed mapping both give "cannot read".
    const uchar *data = size > 0 ? file.map(0, size) : nullptr;
    if (!data) {
        fail(error, QStringLiteral("cannot read %1").arg(libraryFile));
        return std::nullopt;
    }
    const Bytes bytes{data, size};
    const auto notElf = [&] {
        fail(error, QStringLiteral("%1 is not a 64-bit ELF library").arg(libraryFile));
        return std::nullopt;
    };
    Elf64_Ehdr eh;
    if (!bytes.has(0, sizeof eh))
        return notElf();
    std::memcpy(&eh, data, sizeof eh);
    // Accepts only the ELF magic, the 64-bit class, section header entries of Elf64_Shdr size, and
    // a section-name table index below the section count.
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64
        || eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shstrndx >= eh.e_shnum)
        return notElf();
    // With the whole header table inside the mapping, section(i) for any i below e_shnum reads
    // only mapped bytes.
    if (!bytes.has(eh.e_shoff, quint64(eh.e_shnum) * sizeof(Elf64_Shdr)))
        return notElf();
    const auto section = [&](int i) {
        Elf64_Shdr sh;
        // memcpy copies the header out instead of casting, because an offset taken from the file
        // need not be aligned.
        std::memcpy(&sh, data + eh.e_shoff + quint64(i) * sizeof(Elf64_Shdr), sizeof sh);
        return sh;
    };
    const Elf64_Shdr names = section(eh.e_shstrndx);
    if (!bytes.has(names.sh_offset, names.sh_size))
        return notElf();
    const QByteArray wanted(PLATORIX_RESOURCE_SECTION);
    for (int i = 0; i < eh.e_shnum; ++i) {
        const Elf64_Shdr sh = section(i);
        if (sh.sh_name >= names.sh_size)
            continue;
        const char *name = reinterpret_cast<const char *>(data + names.sh_offset + sh.sh_name);
        // strnlen is bounded by what is left of the name table, so an unterminated name stops at
        // the table's end.
        const size_t room = size_t(names.sh_size - sh.sh_name);
        // Requires an exact match: the name must have the wanted length and bytes, so a longer
        // name with the same prefix is skipped.
        if (strnlen(name, room) != size_t(wanted.size()) || std::memcmp(name, wanted.constData(), size_t(wanted.size())) != 0)
            continue;
        // A section with the wanted name but the wrong type, or lying out of bounds, is an error
        // and is not skipped.
        if (sh.sh_type != SHT_PROGBITS || !bytes.has(sh.sh_offset, sh.sh_size))
            return notElf();
        const char *text = reinterpret_cast<const char *>(data + sh.sh_offset);
        // The copy ends at the first NUL or at the section's end, so parseResources always gets
        // terminated text, even when the section holds no NUL.
        const QByteArray copy(text, qsizetype(strnlen(text, size_t(sh.sh_size))));
        // The first section with the wanted name decides the result.
        return parseResources(copy.constData(), error);
    }
    fail(error, QStringLiteral("%1 holds no resources").arg(libraryFile));
    return std::nullopt;
}

std::optional<TypeLibraryInfo> typeLibraryFrom(const QJsonObject &resources, int number, QString *error)
{
    // Library numbers are the decimal keys of TYPELIB: number 1 reads TYPELIB["1"].
    const QJsonValue lib = resources.value(QLatin1String("TYPELIB")).toObject().value(QString::number(number));
    if (!lib.isObject()) {
        fail(error, QStringLiteral("no type library %1").arg(number));
        return std::nullopt;
    }
    return TypeLibraryInfo::fromJson(lib.toObject(), error);
}

std::optional<VersionInfo> versionFrom(const QJsonObject &resources, QString *error)
{
    const QJsonValue v = resources.value(QLatin1String("VERSION"));
    if (!v.isObject()) {
        fail(error, QStringLiteral("no version data"));
        return std::nullopt;
    }
    const QJsonObject o = v.toObject();
    VersionInfo info;
    info.fileVersion = o.value(QLatin1String("FileVersion")).toString();
    info.productVersion = o.value(QLatin1String("ProductVersion")).toString();
    // Only the presence of OLESelfRegister counts, whatever its value.
    info.oleSelfRegister = o.contains(QLatin1String("OLESelfRegister"));
    info.all = o;
    return info;
}

std::optional<TypeLibraryInfo> loadTypeLibrary(const QString &libraryFile, int number, QString *error)
{
    // The file is read anew on each call; nothing is cached.
    const auto res = readResources(libraryFile, error);
    return res ? typeLibraryFrom(*res, number, error) : std::nullopt;
}

std::optional<VersionInfo> loadVersionInfo(const QString &libraryFile, QString *error)
{
    const auto res = readResources(libraryFile, error);
    return res ? versionFrom(*res, error) : std::nullopt;
}

// ids gets one entry per name, with -1 for each unknown one, and the result is DISP_E_UNKNOWNNAME
// if any name is unknown. For names ["Open", "path", "mode"], where Open's parameters are (path,
// flags), the ids are [Open's dispid, 0, -1].
HRESULT idsOfNames(const InterfaceInfo &info, const QStringList &names, QList<DISPID> *ids)
{
    if (!ids)
        return E_POINTER;
    ids->clear();
    // An empty name list leaves ids empty and returns E_INVALIDARG.
    if (names.isEmpty())
        return E_INVALIDARG;
    const MemberInfo *m = info.member(names.first());
    ids->append(m ? m->dispid : -1);
    HRESULT hr = m ? S_OK : DISP_E_UNKNOWNNAME;
    for (qsizetype i = 1; i < names.size(); ++i) {
        DISPID id = -1;
        if (m) {
            // The loop does not stop at a match, so a repeated parameter name gets its last index.
            for (qsizetype p = 0; p < m->params.size(); ++p)
                if (m->params.at(p).name.compare(names.at(i), Qt::CaseInsensitive) == 0)
                    id = DISPID(p);
        }
        if (id < 0)
            hr = DISP_E_UNKNOWNNAME;
        ids->append(id);
    }
    return hr;
}

} // namespace platform::com
