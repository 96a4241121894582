#!/usr/bin/env python3
"""Translation keys of the app and their check against app/assets/i18n.json.

  i18n_keys.py list  [--json]        keys the code uses (with their German fallbacks)
  i18n_keys.py check [--strict]      fails when a key lacks English, when a table's
                                      placeholders differ from the English text's, when
                                      one key carries two German texts, when a tr call
                                      with a key built at run time has a German fallback
                                      but no listed key, or when the asset is not valid
                                      JSON, when a phrase after a number ("{n} Hunde",
                                      "Tag(en)", a count in any placeholder) is no trCount
                                      call, when a counted phrase lacks a plural form its
                                      language has, or when a phrase with a placeholder
                                      writes "(s)", "(x)", "(e)";
                                      prints the keys each language still lacks
                                      (--strict: any language);
                                      fails on a German-looking literal shown
                                      outside tr (QStringLiteral, fromUtf8, u""_s,
                                      plain text handed to setText, QLabel…) that
                                      scripts/i18n_literals.txt does not list
  i18n_keys.py selftest              the check's own cases
  i18n_keys.py todo LANG             keys LANG lacks: key, German, English (tab-separated)
  i18n_keys.py fill LANG FILE        takes "key<TAB>text" lines (\\n for a line break) into
                                      LANG's table; existing keys keep their place, new
                                      ones follow in the order of FILE

Keys are found in app/ and host/ sources (tests left out):
  - the first argument of a tr(...) call when it is a string literal;
  - a literal that looks like a key ("prefix.rest", prefix one of those seen in
    tr calls) followed by a string literal: label tables and wrappers such as
    line("rd.km", "Kilometer", ...);
  - a literal of such a key standing alone (chosen keys: a ? "k.a" : "k.b");
  - keys built at run time, listed by the code that builds them in a comment
      // tr-keys: help.{start,dogs}.{t,b} care.vaccination
    (braces expand, several names per line).
"""
import argparse
import json
import os
import re
import sys
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
SOURCE_DIRS = ('app', 'host')
ASSET = os.path.join('app', 'assets', 'i18n.json')
HAND_MADE = ('en',)                       # must be complete
MACHINE = ('sv', 'fr', 'cs', 'no', 'fi')  # may lag behind, are reported
KEY_RE = re.compile(r'^[a-z][a-z0-9_]*(\.[^\W.][\w\-]*)+$')
PLACEHOLDER_RE = re.compile(r'\{([A-Za-z0-9_]+)\}')
FILE_ENDINGS = {'json', 'png', 'pdf', 'csv', 'txt', 'svg', 'gpx', 'fit', 'nmea', 'html', 'js', 'ini', 'db', 'sqlite', 'zip', 'jpg', 'mp3', 'wav', 'ttf', 'otf', 'so', 'xml', 'com', 'org', 'de', 'io', 'net'}
MARKER_RE = re.compile(r'tr-keys:\s*(.*)')
# The forms a language tells apart after a whole number besides "other" (the key
# itself), by the plural rules the app reads from ICU: a counted phrase (trCount)
# holds them as key + "_one" / "_few". German is the source language: its texts
# are the fallbacks and stay as they are given. (French "many" is for millions
# and falls back to the key's own text.)
PLURAL_FORMS = {'en': ('one',), 'sv': ('one',), 'fr': ('one',), 'cs': ('one', 'few'), 'no': ('one',), 'fi': ('one',)}
# An amount may have a fraction (trAmount, "1,5 litru"): Czech has a form for it.
AMOUNT_FORMS = {'cs': ('many',)}
# A German text counted by a number: a plural written for every number ("Tag(en)")
# or a noun after a count in any placeholder ("{n} Hunde", "{y} J."); a unit's
# abbreviation ("{n} MB", "{m} Min"), the time of day ("{t} Uhr") and a label ("{p1} Erforderlich:") stay as they are.
_COUNTED_GERMAN_RE = re.compile(r'[^\W\d_]\((?:e|n|en|s|er)\)|\{[A-Za-z0-9_]+\}\s+(?!(?:Uhr|Min)\b)[A-ZÄÖÜ][a-zäöüß]*\.?(?![\w:])')
# A translation that writes its plural for every number: "day(s)", "řádek/řádků".
_LAZY_PLURAL_RE = re.compile(r'[^\W\d_]\([^\W\d_]{1,3}\)|[^\W\d_]/[^\W\d_]')
# The same in any phrase with a placeholder ("{y} an(s)", "{p1} nouveau(x)", "ny(e)"):
# plural endings, not the Czech "(a)" of a feminine verb.
_LAZY_ENDING_RE = re.compile(r'[^\W\d_]\((?:s|x|e|es|en|n|er|ar|or|r|ne|nen|i|y|ů)\)')
COUNTING_CALLS = ('trCount', 'trAmount')
# How far above a tr call with a key built at run time its tr-keys line may stand.
MARKER_REACH = 25
_WORD_RE = re.compile(r'[^\W\d_]+')

_TOKEN_RE = re.compile(r'''
    (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<raw>(?:u8|u|U|L)?R"(?P<delim>[^(\s]*)\((?P<rawbody>.*?)\)(?P=delim)")
  | (?P<string>(?:u8|u|U|L)?"(?:[^"\\\n]|\\.)*")
  | (?P<char>'(?:[^'\\\n]|\\.)+')
  | (?P<ident>[A-Za-z_][A-Za-z0-9_]*)
  | (?P<punct>::|->|[^\sA-Za-z0-9_])
  | (?P<num>[0-9][A-Za-z0-9_.']*)
''', re.S | re.X)

_ESCAPES = {'n': '\n', 't': '\t', '"': '"', "'": "'", '\\': '\\', '?': '?', 'r': '\r', '0': '\0'}


def _unescape(body):
    out, i = [], 0
    while i < len(body):
        c = body[i]
        if c == '\\' and i + 1 < len(body):
            n = body[i + 1]
            if n in 'xX':
                m = re.match(r'[0-9a-fA-F]+', body[i + 2:])
                out.append(chr(int(m.group(0), 16)) if m else '')
                i += 2 + (len(m.group(0)) if m else 0)
                continue
            if n in 'uU':
                width = 4 if n == 'u' else 8
                out.append(chr(int(body[i + 2:i + 2 + width], 16)))
                i += 2 + width
                continue
            out.append(_ESCAPES.get(n, n))
            i += 2
            continue
        out.append(c)
        i += 1
    return ''.join(out)


def tokens(text):
    """(kind, value, line) with comments kept and adjacent literals joined."""
    out = []
    line = 1
    pos = 0
    for m in _TOKEN_RE.finditer(text):
        line += text.count('\n', pos, m.start())
        pos = m.start()
        kind = m.lastgroup
        if kind == 'raw':
            value, kind = m.group('rawbody'), 'string'
        elif kind == 'string':
            value = _unescape(m.group('string')[m.group('string').index('"') + 1:-1])
        else:
            value = m.group(0)
        if kind == 'string' and out and out[-1][0] == 'string':
            out[-1] = ('string', out[-1][1] + value, out[-1][2])
        else:
            out.append((kind, value, line))
    return out


def expand_braces(word):
    m = re.search(r'\{([^{}]*)\}', word)
    if not m:
        return [word]
    out = []
    for alt in m.group(1).split(','):
        out += expand_braces(word[:m.start()] + alt + word[m.end():])
    return out


class Found(dict):
    """key -> {fallbacks, where}; `dynamic` holds the tr calls whose key is built at run time."""

    def __init__(self):
        super().__init__()
        self.dynamic = []


def looks_german(text, english=None):
    """Whether a fallback is German text a reader of another language must not meet.

    Fallbacks are German by the house rule, so any real word counts, unless the text
    is the key's English text itself or holds no word at all: signs, numbers, units
    and abbreviations ("ATV", "GPS", "km", "{p1} · {p2}") read the same everywhere."""
    if english is not None and text == english:
        return False
    bare = PLACEHOLDER_RE.sub(' ', text)
    if re.search('[äöüÄÖÜß]', bare):
        return True
    return any(len(w) >= 3 and not w.isupper() and w not in ('min', 'kg', 'km', 'mph', 'kmh')
               for w in _WORD_RE.findall(bare))


def note_key(found, key, fallback, where, call=None):
    """Records one use of `key` (its German text when given; the call, "tr" or a
    counting one, when known) in `found`."""
    e = found.setdefault(key, {'fallbacks': [], 'where': []})
    if call is not None and call not in e.setdefault('calls', []):
        e['calls'].append(call)
    if fallback is not None and fallback not in e['fallbacks']:
        e['fallbacks'].append(fallback)
    if len(e['where']) < 3:
        e['where'].append(where)


def scan_text(text, where, found):
    """Adds key -> {fallbacks: [...], where: [...]} to `found` (a dict)."""
    toks = tokens(text)
    code = [t for t in toks if t[0] != 'comment']

    def note(key, fallback, line, call=None):
        note_key(found, key, fallback, f'{where}:{line}', call)

    markers = []  # (line, keys)
    for kind, value, line in toks:
        if kind == 'comment':
            m = MARKER_RE.search(value)
            if m:
                keys = []
                for word in m.group(1).replace('*/', ' ').split():
                    for key in expand_braces(word):
                        if KEY_RE.match(key):
                            note(key, None, line)
                            keys.append(key)
                markers.append((line, keys))
    for i, (kind, value, line) in enumerate(code):
        if not (kind == 'ident' and value in ('tr',) + COUNTING_CALLS and i + 2 < len(code) and code[i + 1][1] == '('):
            continue
        if value in COUNTING_CALLS and code[i + 2][0] == 'string' and KEY_RE.match(code[i + 2][1]):
            # trCount("key", n, "German"): the fallback follows the number.
            depth, j = 0, i + 4
            while j < len(code) and not (depth == 0 and code[j][1] in (',', ')')):
                depth += code[j][1] in '([{'
                depth -= code[j][1] in ')]}'
                j += 1
            fb = code[j + 1][1] if j + 1 < len(code) and code[j][1] == ',' and code[j + 1][0] == 'string' else None
            note(code[i + 2][1], fb, line, value)
            continue
        if i and code[i - 1][1] in ('.', '->') or i + 2 < len(code) and code[i + 2][0] == 'ident' \
                and code[i + 2][1] in ('std', 'const'):
            continue  # a member named tr, or the declaration itself
        if code[i + 2][0] == 'string' and KEY_RE.match(code[i + 2][1]) \
                and not (i + 3 < len(code) and code[i + 3][1] == '+'):
            fb = None
            if i + 4 < len(code) and code[i + 3][1] == ',' and code[i + 4][0] == 'string':
                fb = code[i + 4][1]
            note(code[i + 2][1], fb, line, value)
            continue
        if value in COUNTING_CALLS:
            continue  # its key is always a literal
        # A key built at run time: its German fallback needs keys its owner lists.
        depth, j = 0, i + 2
        while j < len(code):
            t = code[j][1]
            if t in '([{':
                depth += 1
            elif t in ')]}':
                if depth == 0:
                    break
                depth -= 1
            elif t == ',' and depth == 0:
                break
            j += 1
        if j + 1 < len(code) and code[j][1] == ',' and code[j + 1][0] == 'string' \
                and (j + 2 >= len(code) or code[j + 2][1] in (',', ')')):
            prefix = code[i + 2][1] if code[i + 2][0] == 'string' else ''
            near = [m for m in markers if line - MARKER_REACH <= m[0] <= line]
            listed = [k for k in (near[-1][1] if near else []) if k.startswith(prefix)]
            found.dynamic.append({'where': f'{where}:{line}', 'fallback': code[j + 1][1], 'keys': listed})
    return code


def scan_sources(sources):
    """sources: (name, text) pairs -> key -> {fallbacks, where} (a `Found`)."""
    found = Found()
    codes = [(rel, scan_text(text, rel, found)) for rel, text in sources]
    # Second pass: literals shaped like keys. With a prefix that tr calls use they
    # count alone (a ? "k.a" : "k.b"); with any other prefix only in a table row
    # beside a text ({"Windstill", "wind.calm"}).
    prefixes = {k.split('.')[0] for k in found}
    for rel, code in codes:
        for i, (kind, value, line) in enumerate(code):
            if kind != 'string' or not KEY_RE.match(value):
                continue
            if value.rsplit('.', 1)[-1].lower() in FILE_ENDINGS:
                continue
            # A piece of a key built at run time ("eq.log_" + type) is no key.
            if (i + 1 < len(code) and code[i + 1][1] == '+') or (i and code[i - 1][1] == '+'):
                continue
            after = i + 2 < len(code) and code[i + 1][1] == ',' and code[i + 2][0] == 'string' \
                and not KEY_RE.match(code[i + 2][1])
            before = i >= 2 and code[i - 1][1] == ',' and code[i - 2][0] == 'string' \
                and not KEY_RE.match(code[i - 2][1]) and (i < 3 or code[i - 3][1] in '{(,')
            if value.split('.')[0] not in prefixes and not (after or before) and value not in found:
                continue
            fb = code[i + 2][1] if after else code[i - 2][1] if before else None
            note_key(found, value, fb, f'{rel}:{line}')
    return found


def _app_sources(root=ROOT):
    """(relative path, text) of the app's sources, tests and benchmarks left out."""
    files = []
    for d in SOURCE_DIRS:
        for base, dirs, names in os.walk(os.path.join(root, d)):
            dirs[:] = [x for x in dirs if x not in ('testing', 'bench', 'assets')]
            for n in sorted(names):
                if n.endswith(('.cpp', '.h')) and not n.endswith(('_test.cpp', '_bench.cpp')):
                    files.append(os.path.join(base, n))
    sources = []
    for f in sorted(files):
        with open(f, encoding='utf-8', errors='replace') as fh:
            sources.append((os.path.relpath(f, root), fh.read()))
    return sources


def scan_tree(root=ROOT):
    return scan_sources(_app_sources(root))


# ---- German display texts outside tr ----------------------------------------

ALLOWLIST = os.path.join('scripts', 'i18n_literals.txt')
# Wrappers that make a QString of a literal.
_QSTRING_WRAPPERS = ('QStringLiteral', 'QString', 'fromUtf8', 'fromLatin1', 'QLatin1String', 'QLatin1StringView',
                     'QStringView', 'qs')
# Calls whose plain "..." argument a member reads.
_DISPLAY_CALLS = ('setText', 'setPlaceholderText', 'setToolTip', 'setWindowTitle', 'setTitle', 'addItem', 'insertItem',
                  'setItemText', 'addTab', 'insertTab', 'setTabText', 'setStatusTip', 'setLabelText', 'setSuffix',
                  'setPrefix', 'setSpecialValueText', 'showMessage', 'setHeaderLabels', 'addAction', 'setPlainText',
                  'setHtml', 'QLabel', 'QPushButton', 'QToolButton', 'QCheckBox', 'QRadioButton', 'QGroupBox', 'QAction',
                  'information', 'warning', 'critical', 'question', 'showToast', 'toast')
# Calls whose literal argument is a name, a format or a pattern, never read.
_TECHNICAL_CALLS = ('setObjectName', 'findChild', 'findChildren', 'setProperty', 'property', 'setStyleSheet',
                    'fromString', 'toString', 'QRegularExpression', 'QDir', 'QFile', 'QUrl', 'QFileInfo', 'QSettings',
                    'QIcon', 'QPixmap', 'QImage', 'setFamily', 'QFont', 'setAccessibleName', 'startsWith',
                    'endsWith', 'contains', 'indexOf', 'split', 'replace', 'remove', 'value', 'setValue', 'insert',
                    'lastIndexOf', 'count', 'setRawHeader', 'rawHeader', 'qputenv', 'qgetenv', 'qEnvironmentVariable',
                    'setApplicationName', 'setOrganizationName', 'registerAction', 'registerPage', 'mimeData',
                    'setData', 'hasFormat', 'setPattern', 'QColor', 'setFileName', 'call', 'asyncCall', 'fromTheme',
                    'findData', 'compare', 'createMethodCall')
_UMLAUT_RE = re.compile(r'[äöüÄÖÜß]')
# A name, a format or a pattern: camelCase, snake_case or dotted without a blank
# (a lowercase word alone may be German: "geplant", "extern"), a date format, a URL
# or path, style sheet rules, an HTML tag alone.
_TECHNICAL_RE = re.compile(r"^(?:[a-z][a-z0-9]*[A-Z_\-.0-9][A-Za-z0-9_\-.]*|[A-Za-z0-9_]+(?:[._/:\-][A-Za-z0-9_]+)+|[dMyHhmsapAPz.:,\- /']+|"
                           r"[A-Za-z]+://.*|.*[{};].*|<[^<>]*>)$", re.S)
# Pieces of addresses, paths, patterns and style values.
_PIECE_RE = re.compile(r"^[/.&?:'\"]|://|^[a-z]+:|\|$|^[A-Z][a-z]+(?:[A-Z][a-z]+)+$|\\[sdwb]|\(\?|\b(?:rgba?|px|solid)\b|^[\w.\-]+@[\w.\-]+$")
# The app's and its fonts' names read the same in every language.
_NAMES = {'Zelvori', 'Zelv', 'Inter', 'ZelvIcons'}


def german_display_text(text):
    """Whether a literal reads as German words (not a name, format, sign or number)."""
    if _PIECE_RE.search(text.strip()):
        return False
    text = re.sub(r'<[^<>]*>', '', text)  # the words of rich text, not its tags
    text = re.sub(r'\*\.\w+', ' ', text)  # a file dialog's patterns
    if not looks_german(text):
        return False
    if _TECHNICAL_RE.match(text.strip()) and not _UMLAUT_RE.search(text):
        return False
    bare = PLACEHOLDER_RE.sub(' ', re.sub(r'%\d+|%[a-z]', ' ', text))
    return any(len(w) >= 3 and not w.isupper() and w not in _NAMES for w in _WORD_RE.findall(bare))


def _enclosing_call(code, i):
    """The identifier of the call whose argument list holds token i, or ''."""
    depth = 0
    for j in range(i - 1, max(-1, i - 400), -1):
        kind, t = code[j][0], code[j][1]
        if kind != 'punct':
            continue
        if t in ')]}':
            depth += 1
        elif t in '([{':
            if depth:
                depth -= 1
                continue
            if t != '(':
                return ''
            k = j - 1
            if k >= 0 and code[k][1] == '>':  # findChild<T>(...)
                while k >= 0 and code[k][1] != '<':
                    k -= 1
                k -= 1
            return code[k][1] if k >= 0 and code[k][0] == 'ident' else ''
        elif t == ';' and depth == 0:
            return ''
    return ''


def _after_tr_argument(code, comma):
    """Whether the argument before the comma at `comma` is a tr call."""
    depth = 0
    for j in range(comma - 1, max(-1, comma - 200), -1):
        t = code[j][1] if code[j][0] == 'punct' else None
        if t in (')', ']', '}'):
            depth += 1
        elif t in ('(', '[', '{'):
            if depth == 0:
                return False
            depth -= 1
            if depth == 0 and t == '(' and j and code[j - 1][1] in ('tr',) + COUNTING_CALLS:
                return True
        elif t in (',', ';') and depth == 0:
            return False
    return False


def display_literals(text):
    """(line, literal) of German-looking string literals a member reads that pass
    through no tr call: wrapped into a QString (QStringLiteral, fromUtf8, u"..."_s)
    or handed to a widget's text call as plain "..."."""
    code = [t for t in tokens(text) if t[0] != 'comment']
    out = []
    for i, (kind, value, line) in enumerate(code):
        if kind != 'string' or KEY_RE.match(value) or not german_display_text(value):
            continue
        prev = code[i - 1][1] if i else ''
        nxt = code[i + 1] if i + 1 < len(code) else ('', '', 0)
        by_wrapper = prev == '(' and i >= 2 and code[i - 2][0] == 'ident' and code[i - 2][1] in _QSTRING_WRAPPERS
        wrapped = by_wrapper or (nxt[0] == 'ident' and nxt[1] == '_s')
        if not wrapped and prev not in ('(', ','):
            continue
        call = _enclosing_call(code, i)
        # The call around the literal, or around its wrapper.
        outer = _enclosing_call(code, i - 2) if by_wrapper else call
        if call in ('tr',) + COUNTING_CALLS or outer in ('tr',) + COUNTING_CALLS:
            continue
        if not wrapped and call not in _DISPLAY_CALLS:
            continue
        if outer in _TECHNICAL_CALLS:
            continue
        # A stored value compared or chosen by: data, not shown as it stands.
        start = i - 3 if by_wrapper and i >= 3 else i - 1
        end = i + 2 if by_wrapper or nxt[1] == '_s' else i + 1
        before = code[start][1] if start >= 0 else ''
        if before == '=' and start >= 1 and code[start - 1][1] in '=!':
            before = code[start - 1][1] + '='  # "==" and "!=" come as two signs
        after = ''.join(t[1] for t in code[end:end + 2])
        if before in ('==', '!=', 'case') or after in ('==', '!='):
            continue
        # The value beside its label ({tr(...), QStringLiteral("Gut")}, addItem(tr(...), "Gut")).
        if before == ',' and _after_tr_argument(code, start):
            continue
        out.append((line, value))
    return out


def scan_display_literals(root=ROOT):
    """(path, line, literal) over the app's sources, tests and benchmarks left out."""
    out = []
    for path, text in _app_sources(root):
        if not re.search(r'_fixture\.h$|test_support\.h$', path):  # helpers of tests
            out += [(path, line, lit) for line, lit in display_literals(text)]
    return out


def load_allowlist(path):
    """({(path, literal): reason}, errors); lines 'path "literal" -- reason', '#' starts a comment."""
    allow, errors = {}, []
    if not os.path.exists(path):
        return allow, errors
    line_re = re.compile(r'^(\S+)\s+("(?:[^"\\]|\\.)*")\s+--\s+(\S.*)$')
    with open(path, encoding='utf-8') as fh:
        for n, line in enumerate(fh, 1):
            line = line.rstrip('\n')
            if not line.strip() or line.lstrip().startswith('#'):
                continue
            m = line_re.match(line)
            try:
                allow[(m.group(1), json.loads(m.group(2)))] = m.group(3)
            except (AttributeError, ValueError):
                errors.append(f'{path}:{n}: not \'path "literal" -- reason\': {line!r}')
    return allow, errors


def check_display_literals(hits, allow, out=sys.stdout):
    """Fails on a German display text outside tr that the allowlist does not hold;
    notes allowlist lines nothing uses any more. Returns the number of failures."""
    failures = 0
    used = set()
    for path, line, lit in hits:
        if (path, lit) in allow:
            used.add((path, lit))
            continue
        failures += 1
        print(f'FAIL {path}:{line}: German text {lit!r} shown without tr("key", ...): give it a key and '
              f'translations, or list it in {ALLOWLIST} with the reason it is no label', file=out)
    for path, lit in allow:
        if (path, lit) not in used:
            print(f'note {ALLOWLIST}: {path} {json.dumps(lit, ensure_ascii=False)} is no longer found', file=out)
    allowed = [h for h in hits if (h[0], h[2]) in allow]
    todo = sum(1 for h in allowed if allow[(h[0], h[2])].startswith('to translate'))
    print(f'{len(hits)} German literals outside tr; {len(allowed)} allowed ({todo} still to translate)', file=out)
    return failures


def placeholders(text):
    return set(PLACEHOLDER_RE.findall(text))


def load_asset(path):
    """(tables, error)."""
    try:
        with open(path, encoding='utf-8') as fh:
            data = json.load(fh)
    except (OSError, ValueError) as e:
        return None, f'{path}: not valid JSON ({e})'
    if not isinstance(data, dict) or not all(isinstance(v, dict) for v in data.values()):
        return None, f'{path}: must be an object of language objects'
    return data, None


def check(found, tables, strict=False, out=sys.stdout):
    """Prints the findings; returns the number of failures."""
    failures = 0
    en = tables.get('en', {})
    for lang in HAND_MADE:
        missing = sorted(k for k in found if k not in tables.get(lang, {}))
        if missing:
            failures += len(missing)
            print(f'FAIL {lang}: {len(missing)} keys without text:', file=out)
            for k in missing:
                fb = found[k]['fallbacks'][0] if found[k]['fallbacks'] else ''
                print(f'  {k}  ({fb!r}, {", ".join(found[k]["where"][:1])})', file=out)
    for lang, table in tables.items():
        if lang == 'en':
            continue
        for k, text in table.items():
            if k in en and placeholders(str(text)) != placeholders(str(en[k])):
                failures += 1
                print(f'FAIL {lang}: {k}: placeholders {sorted(placeholders(str(text)))} '
                      f'differ from English {sorted(placeholders(str(en[k])))}', file=out)
    # English must carry what its German source carries.
    de = tables.get('de', {})
    for k, text in en.items():
        sources = [de[k]] if k in de else (found[k]['fallbacks'] if k in found else [])
        if sources and all(placeholders(s) != placeholders(str(text)) for s in sources):
            failures += 1
            print(f'FAIL en: {k}: placeholders {sorted(placeholders(str(text)))} differ from the German '
                  f'{sorted(placeholders(sources[0]))}', file=out)
    for lang in MACHINE:
        missing = sorted(k for k in found if k not in tables.get(lang, {}))
        if missing:
            if strict:
                failures += len(missing)
            print(f'{"FAIL" if strict else "note"} {lang}: {len(missing)} of {len(found)} keys not translated yet'
                  + ': ' + ' '.join(missing[:40]) + (' …' if len(missing) > 40 else ''),
                  file=out)
    # One key, several German texts: one translation cannot serve them all.
    for k in sorted(found):
        if len(found[k]['fallbacks']) > 1:
            failures += 1
            print(f'FAIL {k} has several German texts (one key per text): ' + ' | '.join(found[k]['fallbacks']),
                  file=out)
    # A key built at run time with a German fallback: without listed keys that English
    # has, an English screen shows the German.
    for call in getattr(found, 'dynamic', []):
        if not looks_german(call['fallback']):
            continue
        if not call['keys']:
            failures += 1
            print(f'FAIL {call["where"]}: German fallback {call["fallback"]!r} for a key built at run time; '
                  f'list its keys in a "// tr-keys:" line above the call', file=out)
        elif not any(k in en for k in call['keys']):
            failures += 1
            print(f'FAIL {call["where"]}: German fallback {call["fallback"]!r}, and English has none of '
                  + ' '.join(call['keys']), file=out)
    failures += check_counted(found, tables, out)
    print(f'{len(found)} keys in the code; ' +
          ', '.join(f'{lang} {sum(1 for k in found if k in t)}' for lang, t in tables.items()), file=out)
    return failures


def check_counted(found, tables, out=sys.stdout):
    """Phrases after a number: counted through trCount, with every plural form of each
    language that translates them. Returns the number of failures."""
    failures = 0
    for k in sorted(found):
        calls = found[k].get('calls', [])
        counted = any(c in COUNTING_CALLS for c in calls)
        if 'tr' in calls and any(_COUNTED_GERMAN_RE.search(fb) for fb in found[k]['fallbacks']):
            failures += 1
            print(f'FAIL {k}: a phrase after a number ({found[k]["fallbacks"][0]!r}, {found[k]["where"][0]}) '
                  f'takes the plural form of its number: trCount, not tr', file=out)
        if not counted:
            continue
        for lang, forms in PLURAL_FORMS.items():
            table = tables.get(lang, {})
            if k not in table:
                continue
            if 'trAmount' in calls:
                forms = forms + AMOUNT_FORMS.get(lang, ())
            missing = [f'{k}_{f}' for f in forms if f'{k}_{f}' not in table]
            if missing:
                failures += 1
                print(f'FAIL {lang}: {k} is counted but lacks ' + ' '.join(missing), file=out)
            for key in [k] + [f'{k}_{f}' for f in forms]:
                if key in table and _LAZY_PLURAL_RE.search(PLACEHOLDER_RE.sub('', str(table[key]))):
                    failures += 1
                    print(f'FAIL {lang}: {key} writes one plural for every number: {table[key]!r}', file=out)
    # A count may stand in any placeholder: a phrase that has one writes no "(s)".
    for lang, table in tables.items():
        for key, text in table.items():
            text = str(text)
            if PLACEHOLDER_RE.search(text) and _LAZY_ENDING_RE.search(PLACEHOLDER_RE.sub('', text)):
                failures += 1
                print(f'FAIL {lang}: {key} writes one plural for every number: {text!r}', file=out)
    return failures


def selftest():
    import io
    ok = True

    def case(what, src, asset_text, expect_fail):
        nonlocal ok
        with tempfile.TemporaryDirectory() as d:
            af = os.path.join(d, 'i18n.json')
            with open(af, 'w', encoding='utf-8') as fh:
                fh.write(asset_text)
            found = scan_sources([('screen.cpp', src)])
            tables, err = load_asset(af)
            buf = io.StringIO()
            failed = err is not None or check(found, tables, out=buf) > 0
            if failed != expect_fail:
                ok = False
                print(f'selftest FAILED: {what}\n{err or buf.getvalue()}')
            else:
                print(f'ok: {what}')
            return found

    good = json.dumps({'en': {'x.a': 'A {n}', 'x.b': 'B'}, 'sv': {'x.a': 'Å {n}'}})
    case('every key has English', 'auto a = tr("x.a", "A {n}", p); auto b = zelvori::tr(\n  "x.b",\n  "B");',
         good, False)
    case('a new key without English fails',
         'auto a = tr("x.a", "A {n}", p);\nauto c = tr("x.new_key_1", "Neu");', good, True)
    case('a key of a label table without English fails',
         'auto a = tr("x.a", "A {n}", p);\nconst Row rows[] = {{"dog", "x.label", "Hund"}};', good, True)
    case('a key built at run time, listed by its owner, fails without English',
         'auto a = tr("x.a", "A {n}", p);\n// tr-keys: x.{b,c}\nauto t = tr(base + ".t");', good, True)
    case('a translation that drops a placeholder fails', 'auto a = tr("x.a", "A {n}", p);',
         json.dumps({'en': {'x.a': 'A {n}'}, 'fr': {'x.a': 'A'}}), True)
    case('English with another placeholder than the German fails', 'auto a = tr("x.a", "A {n}", p);',
         json.dumps({'en': {'x.a': 'A {p1}'}}), True)
    case('an asset that is not JSON fails', 'auto a = tr("x.a", "A");', '{"en": {"x.a": "A",}}', True)
    case('a machine-translated table may lag behind', 'auto a = tr("x.a", "A {n}"); auto b = tr("x.b", "B");',
         good, False)
    case('one key with two German texts fails',
         'auto a = tr("x.b", "Speichern");\nauto b = tr("x.b", "Eintrag speichern");', good, True)
    case('the same German text twice under one key passes',
         'auto a = tr("x.b", "Speichern");\nauto b = tr("x.b", "Speichern");', good, False)
    case('a key built at run time with a German fallback and no listed key fails',
         'QString l(const std::string& t) {\n  return tr("eq.log_" + t, "Geprüft");\n}', good, True)
    case('a key held in a variable with a German fallback and no listed key fails',
         'const std::string key = "x." + s;\nif (s == "b") return tr(key, "Einsatzbereit");', good, True)
    case('a listed key that English lacks fails',
         '// tr-keys: x.{c,d}\nconst std::string key = "x." + s;\nif (s == "c") return tr(key, "Einsatzbereit");',
         good, True)
    case('a key built at run time under its tr-keys line passes',
         '// tr-keys: x.{a,b}\nconst std::string key = "x." + s;\nif (s == "b") return tr(key, "Einsatzbereit");',
         good, False)
    case('a tr-keys line far above the call does not cover it',
         '// tr-keys: x.{a,b}\n' + '\n' * 40 + 'return tr(key, "Einsatzbereit");', good, True)
    case('a built key whose fallback is no German word passes',
         'auto a = tr(key, "ATV"); auto b = tr("x." + t, t); auto c = tr(key, "{p1} · {p2} km");', good, False)
    found = case('trCount counts as a tr call with its fallback after the number',
                 'auto a = trCount("x.a", n, "{n} Jahre"); auto b = trCount("x.a", dogs.size(), "{n} Tage");', good, True)
    if found.get('x.a', {}).get('fallbacks') != ['{n} Jahre', '{n} Tage']:
        ok = False
        print(f'selftest FAILED: trCount fallbacks: {found.get("x.a")}')
    counted = json.dumps({'en': {'x.a': '{n} days ago', 'x.a_one': '{n} day ago'},
                          'cs': {'x.a': 'před {n} dny', 'x.a_one': 'před {n} dnem', 'x.a_few': 'před {n} dny'}})
    case('a counted phrase with the forms of each language passes',
         'auto a = trCount("x.a", n, "vor {n} Tagen");', counted, False)
    case('a plural written for every number through tr fails',
         'auto a = tr("x.a", "vor {n} Tag(en)", p);', counted, True)
    case('a noun after the count through tr fails', 'auto a = tr("x.a", "vor {n} Tagen", p);', counted, True)
    case('a unit abbreviation after the count ("{n} MB") may stay a tr call',
         'auto a = tr("x.a", "höchstens {n} MB", p);', counted, False)
    case('a count that is no noun ("{n} weitere") may stay a tr call',
         'auto a = tr("x.a", "{n} weitere", p);', counted, False)
    case('a counted phrase without the Czech few form fails', 'auto a = trCount("x.a", n, "vor {n} Tagen");',
         json.dumps({'en': {'x.a': '{n} days ago', 'x.a_one': '{n} day ago'},
                     'cs': {'x.a': 'před {n} dny', 'x.a_one': 'před {n} dnem'}}), True)
    case('a counted unit without the English singular fails', 'auto a = trAmount("x.a", v, "Dosen");',
         json.dumps({'en': {'x.a': 'cans'}}), True)
    case('a counted phrase whose translation writes "(s)" fails', 'auto a = trCount("x.a", n, "vor {n} Tagen");',
         json.dumps({'en': {'x.a': '{n} day(s) ago', 'x.a_one': '{n} day ago'}}), True)
    case('a counted phrase whose translation writes "řádek/řádků" fails', 'auto a = trCount("x.a", n, "{n} Zeilen");',
         json.dumps({'en': {'x.a': '{n} rows', 'x.a_one': '{n} row'},
                     'cs': {'x.a': '{n} řádek/řádků', 'x.a_one': '{n} řádek', 'x.a_few': '{n} řádky'}}), True)
    case('a count in another placeholder through tr fails ("{y} J.")', 'auto a = tr("x.a", "{y} J.", p);',
         counted, True)
    case('a noun after a count in {p1} through tr fails', 'auto a = tr("x.a", "{p1} Teams draußen", p);', counted, True)
    case('the time of day, minutes and a label after a placeholder may stay tr calls',
         'auto a = tr("x.a", "{t} Uhr", p); auto b = tr("x.b", "{p1} Erforderlich: {p2} min", p); auto c = tr("x.c", "vor {m} Min", p);',
         json.dumps({'en': {'x.a': "{t} o'clock", 'x.b': '{p1} Required: {p2} min', 'x.c': '{m} min ago'}}), False)
    case('a translation writing "an(s)" after any placeholder fails', 'auto a = tr("x.a", "{y} J.", p);',
         json.dumps({'en': {'x.a': '{y} yr.'}, 'fr': {'x.a': '{y} an(s)'}}), True)
    case('a translation writing "nouveau(x)" fails though its German is no noun', 'auto a = tr("x.a", "{p1} neu", p);',
         json.dumps({'en': {'x.a': '{p1} new'}, 'fr': {'x.a': '{p1} nouveau(x)'}, 'no': {'x.a': '{p1} ny(e)'}}), True)
    case('the Czech feminine "(a)" is no plural', 'auto a = tr("x.a", "Gegeben von {name}", p);',
         json.dumps({'en': {'x.a': 'Given by {name}'}, 'cs': {'x.a': 'Podal(a) {name}'}}), False)
    case('a counted amount without the Czech form of a fraction fails', 'auto a = trAmount("x.a", v, "Liter");',
         json.dumps({'en': {'x.a': 'litres', 'x.a_one': 'litre'},
                     'cs': {'x.a': 'litrů', 'x.a_one': 'litr', 'x.a_few': 'litry'}}), True)
    case('a counted amount with every Czech form passes', 'auto a = trAmount("x.a", v, "Liter");',
         json.dumps({'en': {'x.a': 'litres', 'x.a_one': 'litre'},
                     'cs': {'x.a': 'litrů', 'x.a_one': 'litr', 'x.a_few': 'litry', 'x.a_many': 'litru'}}), False)
    for text, english, german in (('Einsatzbereit', None, True), ('Außer Betrieb', None, True),
                                  ('Team #{p1}', None, True), ('ATV', None, False), ('{n} km', None, False),
                                  ('✓', None, False), ('Status', 'Status', False), ('Kennel', 'Kennel', False)):
        if looks_german(text, english) != german:
            ok = False
            print(f'selftest FAILED: looks_german({text!r}, {english!r}) is not {german}')
    found = scan_sources([('f', 'QString s = tr("a.b" "c", "Zu" "sammen");  // tr("x.gone", "no")\n/* tr("x.gone2") */')])
    if list(found) != ['a.bc'] or found['a.bc']['fallbacks'] != ['Zusammen']:
        ok = False
        print(f'selftest FAILED: joined literals and comments: {found}')
    else:
        print('ok: joined literals, comments skipped')
    # German display texts outside tr: what the scan finds and what it leaves.
    literal_cases = (
        ('a wrapped German label', 'e.title = QStringLiteral("Auffälligkeit");', ['Auffälligkeit']),
        ('a lowercase German word alone', 'k = ext.empty() ? QStringLiteral("extern") : qs(ext);', ['extern']),
        ('a suffix appended to a title', 'e.title += QStringLiteral(" (gelöst)");', [' (gelöst)']),
        ('fromUtf8 and u""_s', 'a = QString::fromUtf8("Medikament gegeben"); b = u"Kennelteam"_s;',
         ['Medikament gegeben', 'Kennelteam']),
        ('plain text handed to a widget', 'l->setText("Notiz"); auto* b = new QPushButton("Speichern", this);',
         ['Notiz', 'Speichern']),
        ('a file dialog filter with a German word', 'f = {QStringLiteral("Bilder (*.jpg *.png)")};', ['Bilder (*.jpg *.png)']),
        ('a tr fallback and its key', 'a = tr("x.a", "Notiz"); b = trCount("x.b", n, "{n} Hunde");', []),
        ('names, formats, styles, paths, signs',
         'w->setObjectName(QStringLiteral("historyRows")); t = d.toString(QStringLiteral("dd.MM.yyyy"));'
         'w->setStyleSheet(QStringLiteral("QFrame { color: red; }")); p = dir + QStringLiteral("/i18n.json");'
         'i = QStringLiteral("🏥"); u = QStringLiteral("mailto:"); c = QStringLiteral("rgba(%1,%2,%3,%4)");'
         'f = {QStringLiteral("GPX / NMEA (*.gpx *.nmea)")}; s = QStringLiteral("<span>%1</span>");'
         'b->setIcon(QIcon::fromTheme(QStringLiteral("printer"))); i = box->findData(QStringLiteral("ready"));', []),
        ('a stored value compared or chosen by', 'if (type == QStringLiteral("Tierarzt")) x(); if (QStringLiteral("Gast") != s) y();'
         'switch (k) { case 1: break; } std::string t = "Notiz";', []),
        ('the value beside its label', 'b->addItem(tr("kind.training", "Training"), QStringLiteral("Training"));'
         'c = wxChoice({{tr("trail.good", "Gut"), QStringLiteral("Gut")}});', []),
        ('a label beside a stored value is still found', 'c = wxChoice({{QStringLiteral("Windstill"), QStringLiteral("Windstill")}});',
         ['Windstill', 'Windstill']),
    )
    for what, src, expect in literal_cases:
        got = [lit for _, lit in display_literals(src)]
        if got != expect:
            ok = False
            print(f'selftest FAILED: {what}: {got} is not {expect}')
        else:
            print(f'ok: {what}')
    with tempfile.TemporaryDirectory() as d:
        allow_path = os.path.join(d, 'allow.txt')
        with open(allow_path, 'w', encoding='utf-8') as fh:
            fh.write('# comment\na.cpp "Gut" -- stored trail value\nb.cpp "Alt" -- to translate\n')
        allow, errors = load_allowlist(allow_path)
        hits = [('a.cpp', 3, 'Gut'), ('b.cpp', 4, 'Alt')]
        for what, extra, fails in (('listed literals pass', [], 0),
                                   ('a new literal fails, also one listed for another file', [('c.cpp', 1, 'Gut')], 1)):
            n = check_display_literals(hits + extra, allow, out=io.StringIO())
            if errors or n != fails:
                ok = False
                print(f'selftest FAILED: {what}: {n} failures, {errors}')
            else:
                print(f'ok: {what}')
        with open(allow_path, 'w', encoding='utf-8') as fh:
            fh.write('a.cpp Gut stored value\n')
        if not load_allowlist(allow_path)[1]:
            ok = False
            print('selftest FAILED: an allowlist line without reason is refused')
        else:
            print('ok: an allowlist line without reason is refused')
    return 0 if ok else 1


def _unline(text):
    return text.replace('\\n', '\n')


def _enline(text):
    return text.replace('\n', '\\n').replace('\t', ' ')


def write_asset(path, tables):
    with open(path, 'w', encoding='utf-8') as fh:
        json.dump(tables, fh, ensure_ascii=False, indent=2)
        fh.write('\n')


def todo(found, tables, lang, out=sys.stdout):
    table, en, de = tables.get(lang, {}), tables.get('en', {}), tables.get('de', {})
    for k in sorted(found):
        if k in table:
            continue
        german = de.get(k) or (found[k]['fallbacks'][0] if found[k]['fallbacks'] else '')
        print(f'{k}\t{_enline(german)}\t{_enline(str(en.get(k, "")))}', file=out)


def fill(tables, lang, path):
    table = tables.setdefault(lang, {})
    n = 0
    with open(path, encoding='utf-8') as fh:
        for line in fh:
            line = line.rstrip('\n')
            if not line.strip() or line.startswith('#'):
                continue
            key, sep, text = line.partition('\t')
            if not sep or not KEY_RE.match(key.strip()):
                raise SystemExit(f'{path}: not "key<TAB>text": {line!r}')
            table[key.strip()] = _unline(text)
            n += 1
    return n


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('mode', choices=('list', 'check', 'selftest', 'todo', 'fill'))
    ap.add_argument('lang', nargs='?')
    ap.add_argument('file', nargs='?')
    ap.add_argument('--root', default=ROOT)
    ap.add_argument('--json', action='store_true')
    ap.add_argument('--strict', action='store_true')
    args = ap.parse_args()
    if args.mode == 'selftest':
        return selftest()
    found = scan_tree(args.root)
    if args.mode == 'list':
        if args.json:
            json.dump(found, sys.stdout, ensure_ascii=False, indent=1)
            print()
        else:
            for k in sorted(found):
                print(k, '\t', ' | '.join(found[k]['fallbacks']))
        return 0
    asset = os.path.join(args.root, ASSET)
    tables, err = load_asset(asset)
    if err:
        print('FAIL', err)
        return 1
    if args.mode == 'todo':
        todo(found, tables, args.lang)
        return 0
    if args.mode == 'fill':
        n = fill(tables, args.lang, args.file)
        write_asset(asset, tables)
        print(f'{args.lang}: {n} texts taken over, {len(tables[args.lang])} in the table')
        return 0
    failures = check(found, tables, strict=args.strict)
    allow, errors = load_allowlist(os.path.join(args.root, ALLOWLIST))
    for e in errors:
        print('FAIL', e)
    failures += len(errors) + check_display_literals(scan_display_literals(args.root), allow)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
