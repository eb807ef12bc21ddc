#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace palvorenth {

// How a connection protects its traffic, from none to a certificate checked against a CA and the host name.
// Ordered: each level asks for everything the one before it does.
//   off          never encrypt
//   prefer       encrypt whenever the server offers it, without checking its certificate (the default)
//   require      always encrypt; fail when the server cannot
//   verify-ca    encrypt and check that the server's certificate comes from a trusted CA
//   verify-full  verify-ca, and the certificate must name the host connected to
class TlsMode {
public:
    enum Value { OFF, PREFER, REQUIRE, VERIFY_CA, VERIFY_FULL };

    constexpr TlsMode(Value value = PREFER) : m_value(value) {}

    static QList<TlsMode> values();
    // The stored and typed names: "off", "prefer", "require", "verify-ca", "verify-full" (any case).
    static std::optional<TlsMode> fromName(const QString &name);

    constexpr Value value() const { return m_value; }
    constexpr operator Value() const { return m_value; }

    QString name() const;
    // Whether the level checks the server's certificate at all.
    bool verifies() const { return m_value >= VERIFY_CA; }
    // The stronger of the two.
    static TlsMode stronger(TlsMode a, TlsMode b) { return a.m_value >= b.m_value ? a : b; }

private:
    Value m_value;
};

} // namespace palvorenth
