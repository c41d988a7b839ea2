-- Runs in Ardour's session tool (ardour7-lua): a new session with one stereo
-- track, the check impulse into Orvanta-delay, the plug-in's parameters set by
-- name, every control's value written down for the reload to compare, the
-- session saved, and the master bus exported as a float WAV.
--   ardour7-lua render_session.lua session=DIR export=FILE.wav values=FILE
--     [seconds=2] [impulse=0.5] [host_bypass=1] ["param.NAME=VALUE" ...]
-- Prints "CHECK ..." lines; the last one is "CHECK OK" when everything worked.
local common = dofile ((string.match (debug.getinfo (1, "S").source, "^@(.*/)") or "./") .. "session_common.lua")
local fail = common.fail
local opt, wanted = common.arguments ({ seconds = 2, impulse = 0.5, rate = 48000, buffer = 1024, host_bypass = "0" })

if not (opt.session and opt.export and opt.values) then fail ("session=, export= and values= are required") end
local rate = tonumber (opt.rate)

AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_buffer_size (tonumber (opt.buffer))
if not create_session (opt.session, "check", rate) then fail ("no session") end

local found = nil
for p in ARDOUR.LuaAPI.list_plugins ():iter () do
	if p.type == ARDOUR.PluginType.VST3 and p.name == "Orvanta-delay" then found = p end
end
if not found then fail ("Orvanta-delay is not among Ardour's VST 3 plug-ins (no scan cache?)") end

local tracks = Session:new_audio_track (2, 2, nil, 1, "Check", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
if tracks:size () ~= 1 then fail ("no track") end
local track = tracks:front ()

local source = ARDOUR.LuaAPI.new_luaproc (Session, "Orvanta Check Impulse")
if source:isnil () then fail ("the impulse source is not in the scripts folder") end
if track:add_processor_by_index (source, 0, nil, true) ~= 0 then fail ("the impulse source was not added") end
ARDOUR.LuaAPI.set_processor_param (source, 0, tonumber (opt.impulse))

local proc = ARDOUR.LuaAPI.new_plugin (Session, found.unique_id, ARDOUR.PluginType.VST3, "")
if proc:isnil () then fail ("the plug-in could not be created") end
local insert = proc:to_insert ()
local plug = insert:plugin (0)

-- Ardour numbers every control port, inputs and outputs, in one sequence.
local controls = {}
local n = 0
for i = 0, plug:parameter_count () - 1 do
	if plug:parameter_is_control (i) then
		if plug:parameter_is_input (i) then
			local _, t = plug:get_parameter_descriptor (i, ARDOUR.ParameterDescriptor ())
			table.insert (controls, { ctl = n, label = t[2].label })
		end
		n = n + 1
	end
end

for _, w in ipairs (wanted) do
	local ctl = nil
	for _, c in ipairs (controls) do
		if c.label == w[1] and not ctl then ctl = c.ctl end
	end
	if not ctl then fail ("no control named '" .. w[1] .. "'") end
	ARDOUR.LuaAPI.set_processor_param (proc, ctl, w[2])
	local back = ARDOUR.LuaAPI.get_processor_param (proc, ctl, true)
	print (string.format ("CHECK SET '%s' (control %d) = %.9g, reads %.9g", w[1], ctl, w[2], back))
	if math.abs (back - w[2]) > 1e-6 * math.max (1, math.abs (w[2])) then fail ("'" .. w[1] .. "' did not take its value") end
end
-- Inserted only now, with the engine running: the values set above reach the
-- plug-in with its first block, as a reload's restored state does. Set on a
-- plug-in that already ran a block, the delay time would glide for seconds
-- instead, into the export.
if track:add_processor_by_index (proc, 1, nil, true) ~= 0 then fail ("the plug-in was not inserted") end
print (string.format ("CHECK INFO inserted '%s' by '%s', latency %d, %d in, %d out", plug:name (), plug:maker (),
	proc:signal_latency (), insert:natural_input_streams ():n_audio (), insert:natural_output_streams ():n_audio ()))
-- Disabling the insert makes Ardour drive the plug-in's designated bypass parameter.
if opt.host_bypass == "1" then insert:enable (false) end

local out = io.open (opt.values, "w")
if not out then fail ("cannot write " .. opt.values) end
for _, c in ipairs (controls) do
	out:write (string.format ("%d\t%s\t%.17g\n", c.ctl, c.label, ARDOUR.LuaAPI.get_processor_param (proc, c.ctl, true)))
end
out:close ()
-- Saved before the export: Ardour 7.3's session tool now and then corrupts its
-- heap when a session is saved after an export (also with no plug-in at all).
Session:save_state ("", false, false, false, false, false)
common.export (opt.export, opt.seconds)
common.leave ()
