#!/usr/bin/env python3
"""Generates the C++ context of a state machine from its description (.sm).

usage: generate_context.py <machine.sm> <out.hh> <out.cc> <include path of out.hh>

The description is the state-machine compiler's language, in the subset the
DAQ's machines use:

    %class Owner            the application class the actions are called on
    %header path/Owner.hh   included by the generated source
    %package ns             the C++ namespace
    %include "file"         included by the generated header (repeatable)
    %start Map::State       the start state
    %map Map
    %%
    State
    {
        name(arg: Type, ...)  [guard]  Next  { action(); ... }
        name                  nil          { action(); }
    }
    Default
    {
        Default  nil  { action(); }
    }
    %%

A transition may be listed twice in a state, first with a guard and then
without one: the guard decides which applies. "nil" as the next state keeps
the state without running its exit and entry actions. Actions are calls of
owner methods. Comments are // to the end of a line.

The output is a context class <Owner>Context (a statemap::FSMContext), a state
base <Owner>State with one virtual method per transition, the machine's Default
state <Map>_Default and one class <Map>_<State> per state; transitions a state
does not list go to its Default, which refuses them through the owner's
Default action. Any description this generator does not understand stops the
build with the file and line.
"""

import re
import sys


class DescriptionError(Exception):
    pass


class Transition:
    def __init__(self, name, params, guard, target, actions, line):
        self.name = name
        self.params = params  # [(name, type)]
        self.guard = guard
        self.target = target
        self.actions = actions
        self.line = line


class Machine:
    def __init__(self):
        self.owner = None
        self.header = None
        self.package = None
        self.includes = []
        self.start = None
        self.map = None
        self.states = []  # [(name, [Transition])] in order of the description
        self.default = []  # transitions of the Default state


def strip_comment(line):
    # No string literals occur in transitions, so // always starts a comment.
    cut = line.find("//")
    return line if cut < 0 else line[:cut]


TRANSITION = re.compile(
    r"^(?P<name>\w+)\s*(\((?P<params>[^)]*)\))?\s*(\[(?P<guard>[^\]]*)\])?\s*"
    r"(?P<target>\w+)\s*\{(?P<actions>[^}]*)\}$")
PARAM = re.compile(r"^\s*(?P<name>\w+)\s*:\s*(?P<type>.+?)\s*$")
ACTION = re.compile(r"^(?P<call>\w+\([^;]*\))$")


def parse_params(text, where):
    if text is None or not text.strip():
        return []
    params = []
    for part in text.split(","):
        m = PARAM.match(part)
        if not m:
            raise DescriptionError(f"{where}: parameter '{part.strip()}' is not 'name: Type'")
        params.append((m.group("name"), m.group("type")))
    return params


def parse_actions(text, where):
    calls = [a.strip() for a in text.split(";") if a.strip()]
    for call in calls:
        if not ACTION.match(call):
            raise DescriptionError(f"{where}: action '{call}' is not a call of an owner method")
    return calls


def parse_directive(machine, line, where):
    word, _, rest = line.partition(" ")
    rest = rest.strip()
    if word == "%class":
        machine.owner = rest
    elif word == "%header":
        machine.header = rest
    elif word == "%package":
        machine.package = rest
    elif word == "%include":
        machine.includes.append(rest)
    elif word == "%start":
        machine.start = rest
    elif word == "%map":
        machine.map = rest
    else:
        raise DescriptionError(f"{where}: unknown directive {word}")


def parse(path):
    machine = Machine()
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    section = 0  # 0: directives, 1: states, 2: after the second %%
    state = None  # (name, transitions) while inside braces
    pending = None  # a state name waiting for its '{'
    for number, raw in enumerate(lines, 1):
        where = f"{path}:{number}"
        line = strip_comment(raw).strip()
        if not line:
            continue
        if line == "%%":
            section += 1
            continue
        if section == 0:
            parse_directive(machine, line, where)
        elif section == 1:
            if state is None and pending is None:
                if not re.match(r"^\w+$", line):
                    raise DescriptionError(f"{where}: expected a state name, found '{line}'")
                pending = line
            elif pending is not None:
                if line != "{":
                    raise DescriptionError(f"{where}: expected '{{' after state {pending}")
                state = (pending, [])
                pending = None
            elif line == "}":
                if state[0] == "Default":
                    machine.default = state[1]
                else:
                    machine.states.append(state)
                state = None
            else:
                m = TRANSITION.match(line)
                if not m:
                    raise DescriptionError(f"{where}: cannot read the transition '{line}'")
                state[1].append(Transition(m.group("name"), parse_params(m.group("params"), where),
                                           m.group("guard"), m.group("target"),
                                           parse_actions(m.group("actions"), where), where))
        else:
            raise DescriptionError(f"{where}: text after the closing %%")
    check(machine, path)
    return machine


def check(machine, path):
    for key in ("owner", "header", "package", "start", "map"):
        if getattr(machine, key) is None:
            raise DescriptionError(f"{path}: the %{key if key != 'owner' else 'class'} directive is missing")
    names = [s for s, _ in machine.states]
    if machine.start != f"{machine.map}::{machine.start.split('::')[-1]}" or \
            machine.start.split("::")[-1] not in names:
        raise DescriptionError(f"{path}: the start state {machine.start} is not a state of {machine.map}")
    signatures = {}
    for _, transitions in machine.states:
        for t in transitions:
            if t.target != "nil" and t.target not in names:
                raise DescriptionError(f"{t.line}: {t.target} is not a state")
            known = signatures.setdefault(t.name, t.params)
            if [ty for _, ty in known] != [ty for _, ty in t.params]:
                raise DescriptionError(f"{t.line}: {t.name} takes other parameters elsewhere")
    for t in machine.default:
        if t.name != "Default" or t.params or t.guard or t.target != "nil":
            raise DescriptionError(f"{t.line}: the Default state may only hold 'Default nil {{...}}'")


def transition_names(machine):
    """Every transition name with its parameters, in order of first appearance."""
    seen = {}
    for _, transitions in machine.states:
        for t in transitions:
            seen.setdefault(t.name, t.params)
    return list(seen.items())


def params_decl(params):
    return "".join(f", {ty} {name}" for name, ty in params)


def params_unnamed(params):
    return "".join(f", {ty}" for _, ty in params)


def args(params):
    return "".join(f", {name}" for name, _ in params)


def state_names(transitions):
    out = []
    for t in transitions:
        if t.name not in out:
            out.append(t.name)
    return out


def emit_header(m, guard):
    ctx = f"{m.owner}Context"
    base = f"{m.owner}State"
    out = []
    w = out.append
    w(f"// {ctx}: the state machine of every {m.owner}, generated at build time")
    w("// from its description. The states are static objects of the map class; the")
    w("// context points at the current one and forwards each transition to it.")
    w("//")
    w("// Callers must serialise all calls on one context (it takes no lock) and keep")
    w("// the owner alive for the life of the context.")
    w(f"#ifndef {guard}")
    w(f"#define {guard}")
    w("")
    for inc in m.includes:
        w(f"#include {inc}")
    w('#include "statemap.h"')
    w("")
    w("#include <string>")
    w("#include <vector>")
    w("")
    w(f"namespace {m.package} {{")
    w("")
    w(f"class {m.owner};")
    w(f"class {ctx};")
    w(f"class {m.map}_Default;")
    for s, _ in m.states:
        w(f"class {m.map}_{s};")
    w("")
    w("// The states of the machine.")
    w(f"class {m.map} {{")
    w(" public:")
    for s, _ in m.states:
        w(f"  static {m.map}_{s} {s};")
    w("};")
    w("")
    w("// Base of every state of the machine. A transition a state does not define")
    w("// goes to Default(), which throws statemap::TransitionUndefinedException")
    w("// unless the machine's Default state says otherwise.")
    w(f"class {base} : public statemap::State {{")
    w(" public:")
    w(f"  {base}(char const* name, int stateId) : statemap::State(name, stateId) {{}}")
    w("")
    w("  // Entry and exit actions; none unless a state defines them.")
    w(f"  virtual void Entry({ctx}&) {{}}")
    w(f"  virtual void Exit({ctx}&) {{}}")
    w("")
    for name, params in transition_names(m):
        w(f"  virtual void {name}({ctx}& context{params_decl(params)});")
    w("")
    w("  // The names of the transitions this state defines, in the order of the")
    w("  // description.")
    w("  virtual std::vector<std::string> const& getTransitions() const;")
    w("")
    w(" protected:")
    w(f"  virtual void Default({ctx}& context);")
    w("};")
    w("")
    w("// The machine's Default state: refuses every transition that a state does")
    w("// not define, staying in that state.")
    w(f"class {m.map}_Default : public {base} {{")
    w(" public:")
    w(f"  {m.map}_Default(char const* name, int stateId) : {base}(name, stateId) {{}}")
    w("")
    w(" protected:")
    w(f"  void Default({ctx}& context) override;")
    w("};")
    for s, transitions in m.states:
        w("")
        w(f"class {m.map}_{s} : public {m.map}_Default {{")
        w(" public:")
        w(f"  {m.map}_{s}(char const* name, int stateId) : {m.map}_Default(name, stateId) {{}}")
        for name in state_names(transitions):
            params = next(t.params for t in transitions if t.name == name)
            w(f"  void {name}({ctx}& context{params_decl(params)}) override;")
        if transitions:
            w("  std::vector<std::string> const& getTransitions() const override;")
        w("};")
    w("")
    w("// The context of one owner's machine.")
    w(f"class {ctx} : public statemap::FSMContext {{")
    w(" public:")
    w(f"  // Starts in {m.start}.")
    w(f"  explicit {ctx}({m.owner}& owner);")
    w("  // Starts in `state`, which must outlive the context.")
    w(f"  {ctx}({m.owner}& owner, statemap::State& state);")
    w(f"  ~{ctx}() override;")
    w("")
    w("  // Runs the entry action of the current state with this context. Throws as")
    w("  // getState() does.")
    w("  void enterStartState() override;")
    w("")
    w("  // The application whose machine this is.")
    w(f"  {m.owner}& getOwner() const {{ return _owner; }}")
    w("")
    w("  // The current state. Throws statemap::StateUndefinedException when none is")
    w("  // set (inside a transition), std::bad_cast when the current state is not a")
    w(f"  // {base}.")
    w(f"  {base}& getState() const;")
    w("")
    w("  // The transitions: each forwards to the current state, with the transition's")
    w("  // name recorded while it runs. Exceptions of the owner's actions pass through.")
    for name, params in transition_names(m):
        w(f"  void {name}({params_decl(params)[2:]});")
    w("")
    w(" private:")
    w("  template <class Fire>")
    w("  void transition(char const* name, Fire fire);")
    w("")
    w(f"  {m.owner}& _owner;")
    w("};")
    w("")
    w(f"}}  // namespace {m.package}")
    w("")
    w("#endif")
    return "\n".join(out) + "\n"


def emit_branch(w, m, t, indent):
    for call in t.actions:
        w(f"{indent}ctxt.{call};")
    if t.target != "nil":
        w(f"{indent}moveTo(context, {m.map}::{t.target});")


def emit_transition(w, m, s, name, entries):
    ctx = f"{m.owner}Context"
    params = entries[0].params
    w(f"void {m.map}_{s}::{name}({ctx}& context{params_decl(params)}) {{")
    w(f"  {m.owner}& ctxt = context.getOwner();")
    guarded = [t for t in entries if t.guard]
    plain = [t for t in entries if not t.guard]
    if len(plain) > 1:
        raise DescriptionError(f"{plain[1].line}: {s}.{name} has two unguarded entries")
    for i, t in enumerate(guarded):
        w(f"  {'if' if i == 0 else '}} else if'} ({t.guard.strip()}) {{")
        emit_branch(w, m, t, "    ")
    if guarded and plain:
        w("  } else {")
        emit_branch(w, m, plain[0], "    ")
        w("  }")
    elif guarded:
        w("  } else {")
        w(f"    {m.map}_Default::{name}(context{args(params)});")
        w("  }")
    else:
        emit_branch(w, m, plain[0], "  ")
    w("}")
    w("")


def emit_source(m, header_path):
    ctx = f"{m.owner}Context"
    base = f"{m.owner}State"
    out = []
    w = out.append
    w("// Generated at build time from the state machine's description: the states,")
    w("// their transitions and the context's forwarding members. Do not edit.")
    w(f'#include "{header_path}"')
    w("")
    w(f'#include "{m.header}"')
    w("")
    w("#include <typeinfo>")
    w("")
    w(f"namespace {m.package} {{")
    w("")
    for i, (s, _) in enumerate(m.states):
        w(f'{m.map}_{s} {m.map}::{s}("{m.map}::{s}", {i});')
    w("")
    w("namespace {")
    w("")
    w("// Leaves the current state for `next`, running the exit and entry actions.")
    w(f"void moveTo({ctx}& context, {base}& next) {{")
    w("  context.getState().Exit(context);")
    w("  context.setState(next);")
    w("  context.getState().Entry(context);")
    w("}")
    w("")
    w("}  // namespace")
    w("")
    w(f"// ---- {base}: every transition defaults to Default() ----")
    w("")
    for name, params in transition_names(m):
        w(f"void {base}::{name}({ctx}& context{params_unnamed(params)}) {{ Default(context); }}")
    w("")
    w(f"std::vector<std::string> const& {base}::getTransitions() const {{")
    w("  static std::vector<std::string> const none;")
    w("  return none;")
    w("}")
    w("")
    w(f"void {base}::Default({ctx}& context) {{")
    w("  throw statemap::TransitionUndefinedException(context.getState().getName(),")
    w("                                               context.getTransition());")
    w("}")
    w("")
    w("// ---- Default ----")
    w("")
    w(f"void {m.map}_Default::Default({ctx}& context) {{")
    if m.default:
        w(f"  {m.owner}& ctxt = context.getOwner();")
        for call in m.default[0].actions:
            w(f"  ctxt.{call};")
    else:
        w(f"  {base}::Default(context);")
    w("}")
    w("")
    for s, transitions in m.states:
        if not transitions:
            continue
        w(f"// ---- {s} ----")
        w("")
        names = state_names(transitions)
        for name in names:
            emit_transition(w, m, s, name, [t for t in transitions if t.name == name])
        quoted = ", ".join(f'"{n}"' for n in names)
        w(f"std::vector<std::string> const& {m.map}_{s}::getTransitions() const {{")
        w(f"  static std::vector<std::string> const names{{{quoted}}};")
        w("  return names;")
        w("}")
        w("")
    w(f"// ---- {ctx} ----")
    w("")
    w(f"{ctx}::{ctx}({m.owner}& owner)")
    w(f"    : statemap::FSMContext({m.start}), _owner(owner) {{}}")
    w("")
    w(f"{ctx}::{ctx}({m.owner}& owner, statemap::State& state)")
    w("    : statemap::FSMContext(state), _owner(owner) {}")
    w("")
    w(f"{ctx}::~{ctx}() = default;")
    w("")
    w(f"void {ctx}::enterStartState() {{ getState().Entry(*this); }}")
    w("")
    w(f"{base}& {ctx}::getState() const {{")
    w("  if (state_ == nullptr) throw statemap::StateUndefinedException();")
    w(f"  return dynamic_cast<{base}&>(*state_);")
    w("}")
    w("")
    w("template <class Fire>")
    w(f"void {ctx}::transition(char const* name, Fire fire) {{")
    w("  setTransition(name);")
    w("  try {")
    w("    fire(getState());")
    w("  } catch (...) {")
    w("    setTransition(nullptr);")
    w("    throw;")
    w("  }")
    w("  setTransition(nullptr);")
    w("}")
    w("")
    for name, params in transition_names(m):
        w(f"void {ctx}::{name}({params_decl(params)[2:]}) {{")
        w(f'  transition("{name}", [&]({base}& s) {{ s.{name}(*this{args(params)}); }});')
        w("}")
    w("")
    w(f"}}  // namespace {m.package}")
    return "\n".join(out) + "\n"


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    if len(argv) != 5:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    source, out_hh, out_cc, include_path = argv[1:]
    try:
        machine = parse(source)
        guard = re.sub(r"\W", "_", include_path)
        header = emit_header(machine, guard)
        body = emit_source(machine, include_path)
    except (DescriptionError, OSError) as e:
        print(f"generate_context.py: {e}", file=sys.stderr)
        return 1
    write_if_changed(out_hh, header)
    write_if_changed(out_cc, body)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
