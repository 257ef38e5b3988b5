#include "serve/rpn_query.h"

#include <string>

#include "dump/index_dump.h"
#include <yaz/diagbib1.h>
#include <yaz/oid_db.h>
#include <yaz/oid_util.h>

namespace {

bool Fail(SearchFault* fault, int code, std::string addinfo) {
  fault->code = code;
  fault->addinfo = std::move(addinfo);
  return false;
}

struct Walk {
  ServedBase& base;
  int operands = 0;
  SearchFault* fault;
};

bool Evaluate(Walk& walk, const Z_RPNStructure* node, int depth, std::vector<int32_t>* mfns) {
  if (node == nullptr) return Fail(walk.fault, YAZ_BIB1_MALFORMED_QUERY, "an empty part of the query");
  if (depth > kMaxQueryNesting) {
    return Fail(walk.fault, YAZ_BIB1_TOO_MANY_BOOLEAN_OPERATORS, "deeper than " + std::to_string(kMaxQueryNesting));
  }
  if (node->which == Z_RPNStructure_simple) {
    const Z_Operand* operand = node->u.simple;
    if (operand == nullptr) return Fail(walk.fault, YAZ_BIB1_MALFORMED_QUERY, "an empty operand");
    if (operand->which != Z_Operand_APT) {
      return Fail(walk.fault, YAZ_BIB1_RESULT_SET_UNSUPP_AS_A_SEARCH_TERM, "");
    }
    if (++walk.operands > kMaxQueryOperands) {
      return Fail(walk.fault, YAZ_BIB1_TOO_MANY_ARGUMENT_WORDS, "more than " + std::to_string(kMaxQueryOperands) + " terms");
    }
    TermQuery query;
    if (!TakeOperand(walk.base, operand->u.attributesPlusTerm, &query, walk.fault)) return false;
    return LookupTerm(walk.base, query, mfns, walk.fault);
  }
  if (node->which != Z_RPNStructure_complex || node->u.complex == nullptr || node->u.complex->roperator == nullptr) {
    return Fail(walk.fault, YAZ_BIB1_MALFORMED_QUERY, "");
  }
  const Z_Complex* complex = node->u.complex;
  const int op = complex->roperator->which;
  if (op == Z_Operator_prox) return Fail(walk.fault, YAZ_BIB1_UNSUPP_SEARCH, "proximity");
  if (op != Z_Operator_and && op != Z_Operator_or && op != Z_Operator_and_not) {
    return Fail(walk.fault, YAZ_BIB1_MALFORMED_QUERY, "an unknown operator");
  }
  std::vector<int32_t> right;
  if (!Evaluate(walk, complex->s1, depth + 1, mfns)) return false;
  if (!Evaluate(walk, complex->s2, depth + 1, &right)) return false;
  if (op == Z_Operator_and) IntersectMfns(mfns, right);
  if (op == Z_Operator_or) UniteMfns(mfns, right);
  if (op == Z_Operator_and_not) SubtractMfns(mfns, right);
  return true;
}

}  // namespace

bool TakeOperand(const ServedBase& base, const Z_AttributesPlusTerm* operand, TermQuery* query, SearchFault* fault) {
  if (operand == nullptr || operand->term == nullptr) return Fail(fault, YAZ_BIB1_MALFORMED_QUERY, "no term");
  int use = 1016;
  if (const Z_AttributeList* list = operand->attributes) {
    for (int i = 0; i < list->num_attributes; ++i) {
      const Z_AttributeElement* element = list->attributes[i];
      if (element == nullptr || element->attributeType == nullptr) return Fail(fault, YAZ_BIB1_MALFORMED_QUERY, "");
      if (element->attributeSet != nullptr && oid_oidcmp(element->attributeSet, yaz_oid_attset_bib_1) != 0) {
        return Fail(fault, 121, "only Bib-1 attributes");  // unsupported attribute set
      }
      const Odr_int type = *element->attributeType;
      if (element->which != Z_AttributeValue_numeric || element->value.numeric == nullptr) {
        return Fail(fault, YAZ_BIB1_UNSUPP_ATTRIBUTE_TYPE, std::to_string(type));
      }
      const Odr_int value = *element->value.numeric;
      const std::string text = std::to_string(value);
      switch (type) {
        case 1:
          if (value < 1 || value > 100000) return Fail(fault, YAZ_BIB1_UNSUPP_USE_ATTRIBUTE, text);
          use = static_cast<int>(value);
          break;
        case 2:
          if (value != 3) return Fail(fault, YAZ_BIB1_UNSUPP_RELATION_ATTRIBUTE, text);
          break;
        case 3:
          if (value < 1 || value > 3) return Fail(fault, YAZ_BIB1_UNSUPP_POSITION_ATTRIBUTE, text);
          break;
        case 4:
          if (value == 1) {
            query->phrase = true;
          } else if (value != 2 && value != 3 && value != 6 && value != 105 && value != 106) {
            return Fail(fault, YAZ_BIB1_UNSUPP_STRUCTURE_ATTRIBUTE, text);
          }
          break;
        case 5:
          if (value == 1) {
            query->truncated = true;
          } else if (value != 100) {
            return Fail(fault, YAZ_BIB1_UNSUPP_TRUNCATION_ATTRIBUTE, text);
          }
          break;
        case 6:
          if (value < 1 || value > 3) return Fail(fault, YAZ_BIB1_UNSUPP_COMPLETENESS_ATTRIBUTE, text);
          break;
        default:
          return Fail(fault, YAZ_BIB1_UNSUPP_ATTRIBUTE_TYPE, std::to_string(type));
      }
    }
  }
  query->target = FindUse(base, use);
  if (query->target == nullptr) return Fail(fault, YAZ_BIB1_UNSUPP_USE_ATTRIBUTE, std::to_string(use));
  const Z_Term* term = operand->term;
  std::string text;
  if (term->which == Z_Term_general && term->u.general != nullptr) {
    if (term->u.general->len < 0) return Fail(fault, YAZ_BIB1_MALFORMED_SEARCH_TERM, "");
    text.assign(reinterpret_cast<const char*>(term->u.general->buf), static_cast<size_t>(term->u.general->len));
  } else if (term->which == Z_Term_characterString && term->u.characterString != nullptr) {
    text = term->u.characterString;
  } else if (term->which == Z_Term_numeric && term->u.numeric != nullptr) {
    text = std::to_string(*term->u.numeric);
  } else {
    return Fail(fault, YAZ_BIB1_TERM_TYPE_UNSUPP, "");
  }
  if (text.size() > kMaxTermBytes) {
    return Fail(fault, YAZ_BIB1_TOO_MANY_CHARS_IN_SEARCH_STATEMENT, "a term of more than " + std::to_string(kMaxTermBytes) + " bytes");
  }
  query->term = ToDatabaseText(base.encoder, text);
  return true;
}

bool RunRpnQuery(ServedBase& base, const Z_RPNQuery* query, std::vector<int32_t>* mfns, SearchFault* fault) {
  mfns->clear();
  if (query == nullptr || query->RPNStructure == nullptr) return Fail(fault, YAZ_BIB1_MALFORMED_QUERY, "");
  if (query->attributeSetId != nullptr && oid_oidcmp(query->attributeSetId, yaz_oid_attset_bib_1) != 0) {
    return Fail(fault, 121, "only Bib-1 attributes");
  }
  Walk walk{base, 0, fault};
  return Evaluate(walk, query->RPNStructure, 0, mfns);
}
