/*
 * Sets up a new profile with equal dates and an empty rule set, and keeps null out of the exclude
 * patterns and the rule profile.
 */
#include "profile/FullProfileConfig.h"

namespace palvorenth {

FullProfileConfig::FullProfileConfig()
    : m_createdDate(QDateTime::currentDateTime()), m_lastModifiedDate(m_createdDate),
      m_ruleProfile(std::make_shared<FilterRuleProfile>()) {}

void FullProfileConfig::setExcludeTablePatterns(const QString &patterns) {
    m_excludeTablePatterns = patterns.isNull() ? QStringLiteral("") : patterns;
}

void FullProfileConfig::setRuleProfile(std::shared_ptr<FilterRuleProfile> profile) {
    m_ruleProfile = profile ? std::move(profile) : std::make_shared<FilterRuleProfile>();
}

} // namespace palvorenth
