% The plug-ins' MATLAB command calls made by GNU Octave, a real MEX client.
% Usage: octave-cli plugin_commands.m MEX_DIR MODELS_DIR
1;

function check(cond, what)
  if ! cond
    error("plugin_commands:failed", "FAILED: %s", what);
  end
end

function check_port_entries(ports, n, what)
  check(isstruct(ports) && isequal(size(ports), [1 n]), [what ": 1 x N port entries"]);
  check(isequal(fieldnames(ports)', {"size", "type", "complexity"}), [what ": port fields in order"]);
  for k = 1:n
    p = ports(k);
    check(isa(p.size, "double") && isequal(p.size, [1 1]), [what ": size is the row [1 1]"]);
    check(isequal(fieldnames(p.type)', {"base", "fixpt"}), [what ": type fields in order"]);
    check(isa(p.type.base, "double") && p.type.base == 10, [what ": base 10"]);
    check(isa(p.type.fixpt, "double") && isequal(size(p.type.fixpt), [0 0]), [what ": fixpt empty"]);
    check(isa(p.complexity, "double") && isequal(p.complexity, 0), [what ": complexity 0"]);
  end
end

function check_resolved(list, n, what)
  check(isstruct(list) && isequal(size(list), [n 1]), sprintf("%s: %d x 1 struct", what, n));
  check(isequal(fieldnames(list)', {"context", "name", "dominantType", "resolved", "fileTimeLo", ...
                                    "fileTimeHi", "mFileTimeLo", "mFileTimeHi"}), [what ": fields in order"]);
  for i = 1:n
    e = list(i);
    check(ischar(e.name) && ischar(e.context) && ischar(e.resolved), [what ": texts"]);
    words = {e.fileTimeLo, e.fileTimeHi, e.mFileTimeLo, e.mFileTimeHi};
    for w = 1:4
      check(isa(words{w}, "uint32") && isscalar(words{w}), [what ": uint32 time words"]);
    end
    check(e.fileTimeHi == 0 && e.mFileTimeHi == 0, [what ": high words 0"]);
  end
end

function check_plugin(model, desc)
  fn = [model "_sfun"];
  call = @(varargin) feval(fn, varargin{:});

  % Check sums: 1 x 4 rows of 32-bit integers, four different ones for the machine.
  sums = {call("sf_get_check_sum"), call("sf_get_check_sum", "machine"), ...
          call("sf_get_check_sum", "makefile"), call("sf_get_check_sum", "target")};
  for k = 1:4
    s = sums{k};
    check(isa(s, "double") && isequal(size(s), [1 4]), [model ": a check sum is a 1 x 4 double row"]);
    check(all(s == fix(s)) && all(s >= 0) && all(s < 2^32), [model ": check-sum words are 32-bit integers"]);
    for j = 1:k-1
      check(! isequal(s, sums{j}), [model ": the machine check sums differ"]);
    end
  end
  check(isequal(call("sf_get_check_sum", "exportedFcn"), zeros(1, 4)), [model ": exportedFcn is four zeros"]);
  check(isequal(call("sf_get_check_sum", "chart", 2.7), call("sf_get_check_sum", "chart", 2)), ...
        [model ": the chart number is truncated"]);
  check(isequal(call("sf_get_check_sum", "chart", 0), zeros(1, 4)), [model ": chart 0 is four zeros"]);

  % Autoinheritance information of every block of the description.
  for b = 1:numel(desc.blocks)
    blk = desc.blocks(b);
    if iscell(desc.blocks)
      blk = desc.blocks{b};
    end
    what = sprintf("%s chart %d", model, blk.chart);
    info = call("get_autoinheritance_info", model, blk.chart, blk.checksum);
    check(isstruct(info) && isequal(size(info), [1 1]), [what ": a 1 x 1 struct"]);
    check(isequal(fieldnames(info)', {"checksum", "inputs", "parameters", "outputs", "locals"}), ...
          [what ": fields in order"]);
    check(ischar(info.checksum) && strcmp(info.checksum, blk.checksum), [what ": its check-sum text"]);
    check(isa(info.parameters, "double") && isequal(size(info.parameters), [0 0]), [what ": parameters empty"]);
    check(isa(info.locals, "double") && isequal(size(info.locals), [0 0]), [what ": locals empty"]);
    check_port_entries(info.inputs, numel(blk.inputs), [what " inputs"]);
    check_port_entries(info.outputs, numel(blk.outputs), [what " outputs"]);
    wrong = call("get_autoinheritance_info", model, blk.chart, [blk.checksum "x"]);
    check(isa(wrong, "double") && isequal(size(wrong), [0 0]), [what ": another text gives []"]);
  end

  % Resolved functions of two charts: the evaporator (one entry) and the enthalpy block.
  r6 = call("get_eml_resolved_functions_info", model, 6);
  check_resolved(r6, 1, [model " chart 6"]);
  check(strcmp(r6(1).name, "mtimes") && isempty(r6(1).context), [model " chart 6: mtimes from the block"]);
  r5 = call("get_eml_resolved_functions_info", model, 5);
  check_resolved(r5, 14, [model " chart 5"]);
  check(isequal(size(call("get_eml_resolved_functions_info", model, 42)), [0 0]), [model ": no chart 42"]);

  % Unlock answers without a value.
  call("sf_mex_unlock");
  check(! mislocked(fn), [model ": unlocked"]);

  % Anything else fails with the plug-in's message.
  failed = false;
  try
    call("sf_get_check_sum", "nothing");
  catch err
    failed = true;
    check(! isempty(strfind(err.message, "Unsuccessful command.")), [model ": the message is 'Unsuccessful command.'"]);
  end
  check(failed, [model ": an unknown check-sum kind fails"]);
  printf("%s_sfun: command calls answered as expected\n", model);
end

args = argv();
mexdir = args{1};
modelsdir = args{2};
addpath(mexdir);
tested = 0;
for model = {"Brennick", "Tolvaine", "Quessark"}
  m = model{1};
  if exist(fullfile(mexdir, [m "_sfun.mex"]), "file")
    desc = jsondecode(fileread(fullfile(modelsdir, [m ".json"])));
    check_plugin(m, desc);
    tested += 1;
  end
end
if tested == 0
  error("plugin_commands:none", "FAILED: no plug-in MEX file in %s", mexdir);
end
