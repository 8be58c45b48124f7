# Fails when two files of one unity group declare a file-local function of the same name (in an
# unnamed namespace, or static at namespace scope). The compiler catches a second definition of
# the same signature, but not an overload: a call in one file may then silently take the other
# file's function. Types, aliases and variables declared twice fail to compile (or, for an alias
# of the same type, do no harm), so only functions are looked for.
# Reads lines "GROUP<TAB>PATH" (written by quorvel_unity_build in CMakeLists.txt).
#   awk -v target=NAME -f scripts/unity-clashes.awk GROUPS_FILE

# The function a declaration's first line names, or "".
function declared(line,    head) {
  if (line ~ /^(friend|typedef|using|class|struct|enum|union|static_assert|extern|return|namespace)([^A-Za-z_0-9]|$)/) return ""
  if (!match(line, /^[^=;{}[(]*\(/)) return ""
  head = substr(line, 1, RLENGTH - 1)
  sub(/[ \t]+$/, "", head)
  # A member defined outside its class belongs to the class.
  if (!match(head, /[A-Za-z_][A-Za-z_0-9]*$/) || substr(head, RSTART - 2, 2) == "::") return ""
  head = substr(head, RSTART, RLENGTH)
  # Macros (TEST_F, Q_DECLARE_METATYPE) and operators are not functions a file owns.
  if (head ~ /^[A-Z0-9_]+$/ || head == "operator") return ""
  return head
}

# Walks one line's code past comments and literals, keeping the brace and parenthesis depths,
# and returns the code with comments and literals removed.
function scan(line,    i, n, c, code, end, at) {
  code = ""
  n = length(line)
  i = 1
  while (i <= n) {
    if (raw != "") {
      at = index(substr(line, i), raw)
      if (!at) return code
      i += at - 1 + length(raw)
      raw = ""
      continue
    }
    if (comment) {
      at = index(substr(line, i), "*/")
      if (!at) return code
      i += at + 1
      comment = 0
      continue
    }
    c = substr(line, i, 1)
    if (c == "/" && substr(line, i + 1, 1) == "/") return code
    if (c == "/" && substr(line, i + 1, 1) == "*") { comment = 1; i += 2; continue }
    if (c == "R" && substr(line, i + 1, 1) == "\"" && substr(line, i - 1, 1) !~ /[A-Za-z_0-9]/) {
      end = index(substr(line, i + 2), "(")
      raw = ")" substr(line, i + 2, end - 1) "\""
      i += 2 + end
      code = code "\"\""
      continue
    }
    if (c == "\"" || (c == "'" && substr(line, i - 1, 1) !~ /[0-9A-Fa-f]/)) {
      for (i++; i <= n && substr(line, i, 1) != c; i++)
        if (substr(line, i, 1) == "\\") i++
      code = code c c
      i++
      continue
    }
    if (c == "{") braces++
    else if (c == "}") { braces--; delete unnamed[braces + 1]; delete scope[braces + 1] }
    else if (c == "(") parens++
    else if (c == ")") parens--
    code = code c
    i++
  }
  return code
}

BEGIN { FS = "\t"; clashes = 0 }

{
  group = $1
  file = $2
  braces = parens = comment = 0
  raw = ""
  fresh = 1
  split("", unnamed)
  split("", scope)
  while ((getline line < file) > 0) {
    depth = braces
    open = parens == 0 && raw == "" && !comment && fresh
    code = scan(line)
    sub(/^[ \t]+/, "", code)
    sub(/[ \t]+$/, "", code)
    if (code == "" || code ~ /^#/) continue
    # A namespace's body counts as namespace scope; a class's or function's does not.
    if (code ~ /^(inline[ \t]+)?namespace([ \t]+[A-Za-z_:][A-Za-z_0-9:]*)?[ \t]*\{/ && braces > depth) {
      scope[depth + 1] = 1
      if (code ~ /^namespace[ \t]*\{/) unnamed[depth + 1] = 1
    }
    # The next line starts a declaration when this one ended one (or was a template's head).
    fresh = code ~ /[;{}]$/ || code ~ /^template[ \t]*</ || code ~ /^(public|protected|private|signals|Q_SIGNALS)[ \t]*:/
    if (!open || !(depth == 0 || depth in scope)) continue
    if (!(depth in unnamed) && code !~ /^static[ \t]/) continue
    name = declared(code)
    if (name == "") continue
    key = group SUBSEP name
    if (!(key in owner)) { owner[key] = file; continue }
    if (owner[key] == file || (key SUBSEP file) in told) continue
    told[key SUBSEP file] = 1
    printf "%s: unity group %s: '%s' is a file-local function of both %s and %s, which compile as one " \
           "file, so a call may silently take the other's; rename one, or let one compile on its own " \
           "(README.md, \"Unity builds: adding a source file\")\n", \
           target, group, name, owner[key], file > "/dev/stderr"
    clashes++
  }
  close(file)
}

END { exit clashes > 0 }
